// What happens when a page asks for a new window (a target="_blank" link,
// window.open, a middle click): web and mail addresses go to the user's
// default browser or mail program; the window never gets a second view, and
// the page never gets a handle to anything.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "runtime/window/notice_bar.h"

namespace dorvi::runtime {

// Hands every new-window request of `view` to the default handler, or drops
// it. A launch that fails is told on `notice`, when it still exists.
void connect_new_window_policy(WebKitWebView* view, std::weak_ptr<NoticeBar> notice);

}  // namespace dorvi::runtime
