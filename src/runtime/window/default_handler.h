// Handing an address to the desktop's default handler for its scheme: the
// user's browser for web addresses, the mail program for mailto.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>

#include "runtime/window/notice_bar.h"

namespace dorvi::runtime {

// True for an http or https address with a host, and for a mailto address.
bool opens_with_default_handler(std::string_view uri);

// Launches the handler for `uri` on the display of `view`, when
// opens_with_default_handler says so. A launch that fails is told on
// `notice`, when it still exists.
void open_with_default_handler(WebKitWebView* view, const char* uri, const std::weak_ptr<NoticeBar>& notice);

}  // namespace dorvi::runtime
