// The scheme the command API sends a call's long arguments on: a POST to
// dorvi-upload://localhost/call with the call message as its body, far
// cheaper for WebKit to carry than a string through the message channel.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "runtime/calls/call.h"

namespace dorvi::runtime {

inline constexpr char upload_scheme[] = "dorvi-upload";

// Handed the body of each POST, with the web view that made it; `reply`
// answers the request with the JSON text of the result.
using UploadReceiver = std::function<void(WebKitWebView* view, std::string_view body, Responder::Sink reply)>;

void register_upload_scheme(WebKitWebContext* context, UploadReceiver receiver);

}  // namespace dorvi::runtime
