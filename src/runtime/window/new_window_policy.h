// What happens when a page asks for a new window (a target="_blank" link,
// window.open, a middle click): web and mail addresses the user asked for go
// to the user's default browser or mail program; the window never gets a
// second view, and the page never gets a handle to anything.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "runtime/window/default_handler.h"

namespace dorvi::runtime {

// Hands every new-window request of `view` to `handler`, which launches
// what the user asked for, or drops it.
void connect_new_window_policy(WebKitWebView* view, std::shared_ptr<DefaultHandler> handler);

}  // namespace dorvi::runtime
