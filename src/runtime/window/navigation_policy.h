// Where a navigation of a window's page goes. The window shows its trusted
// origins and lets the page find its own way (a sign-in passes through other
// hosts); but a link the user follows out of those origins opens in the
// desktop's browser, a mail address in the mail program, and an address of
// a scheme the window cannot show goes nowhere, so the page stays as it was.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "runtime/calls/access_policy.h"
#include "runtime/window/default_handler.h"

namespace dorvi::runtime {

enum class NavigationRoute {
  stay,          // the window loads it
  open_outside,  // the default handler gets it; the window ignores it
  drop,          // ignored
};

struct Navigation {
  std::string_view uri;
  bool link_clicked = false;  // a link followed, rather than a script, form, reload or history step
  bool user_gesture = false;  // started by the user's own input
  bool redirect = false;      // the server sent an earlier address on here
};

// `trusted` are the origins whose pages belong in the window.
NavigationRoute route_navigation(const Navigation& navigation, std::span<const OriginRule> trusted);

// Routes the navigations of `view`. WebKit asks the same of subframes and
// does not say which frame a navigation is for, so a frame's own navigation
// is routed alike. What goes outside is handed to `handler`, which launches
// what the user asked for.
void connect_navigation_policy(WebKitWebView* view, std::shared_ptr<DefaultHandler> handler,
                               std::vector<OriginRule> trusted);

}  // namespace dorvi::runtime
