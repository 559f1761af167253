// The scheme the command API sends a call's long arguments on: a POST to
// dorvi-upload://localhost/<key> with the call message as its body, which
// WebKit carries more cheaply than a string through the message channel.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "runtime/calls/call.h"

namespace dorvi::runtime {

inline constexpr char upload_scheme[] = "dorvi-upload";

struct UploadReceiver {
  // Whether the web view gave this upload key out; asked before the body
  // is touched: WebKit 2.50 crashes reading the body of a Blob sent here,
  // so only the command API, which sends strings, may have it read.
  std::function<bool(WebKitWebView* view, std::string_view key)> admit;
  // The body of an admitted upload; `reply` answers the request with the
  // JSON text of the result.
  std::function<void(WebKitWebView* view, std::string_view body, Responder::Sink reply)> receive;
};

void register_upload_scheme(WebKitWebContext* context, UploadReceiver receiver);

}  // namespace dorvi::runtime
