// Handing an address to the desktop's default handler for its scheme: the
// user's browser for web addresses, the mail program for mailto.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <memory>
#include <string_view>

#include "runtime/window/launch_gate.h"
#include "runtime/window/notice_bar.h"

namespace dorvi::runtime {

// Longer addresses are refused unread: no browser or mail program takes
// them, and a command line or D-Bus message could not carry many.
inline constexpr std::size_t max_handled_address = 32 * 1024;

// True for an http or https address with a host, and for a mailto address,
// of at most max_handled_address bytes.
bool opens_with_default_handler(std::string_view uri);

// The default handler as one view reaches it: launches follow the user's
// input on the view (see LaunchGate).
class DefaultHandler {
 public:
  // `view` outlives this: connect_default_handler has the view's own
  // signal handlers hold it. A launch that fails is told on `notice`, when
  // it still exists.
  DefaultHandler(WebKitWebView* view, std::weak_ptr<NoticeBar> notice);

  // A key or button press on the view.
  void note_user_input();
  // Launches the handler for `uri` on the display of the view, when
  // opens_with_default_handler says so and the gate lets it.
  void open(const char* uri, bool user_gesture);

 private:
  WebKitWebView* view_;
  std::weak_ptr<NoticeBar> notice_;
  LaunchGate gate_;
};

// The default handler of `view`, told of the user's input on it; held by
// the view's signal handlers, so it lasts as long as the view.
std::shared_ptr<DefaultHandler> connect_default_handler(WebKitWebView* view, std::weak_ptr<NoticeBar> notice);

}  // namespace dorvi::runtime
