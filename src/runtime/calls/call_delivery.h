// From a posted message to an answered call: the sender check, the access
// check and routing.
#pragma once

#include <functional>
#include <string_view>

#include "runtime/calls/access_policy.h"
#include "runtime/calls/call.h"

namespace dorvi::runtime {

// Why a call was refused: the access policy does not grant it to the page,
// or it came without the secret, past the command API (a frame, say), so
// the page it names is not vouched for and the web view's is told instead.
enum class CallRefusal { not_granted, past_the_api };

struct DeliveryContext {
  const AccessPolicy& policy;
  std::string_view secret;         // known only to the injected command API
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view current_url;    // what the web view shows now
  // Runs the call when something serves its name; returns whether it did.
  std::function<bool(Call&)> route;
  // Told of each refused call, with the address it was judged by.
  std::function<void(std::string_view command, std::string_view page_url, CallRefusal why)> on_refused = {};
};

// Answers every message exactly once. A call counts only when it carries
// the secret, and is judged by both the calling document's URL and the web
// view's current one, so a page cannot borrow the rights of the page it is
// navigating to.
void deliver_call(const DeliveryContext& context, std::string_view message, Responder::Sink reply);

}  // namespace dorvi::runtime
