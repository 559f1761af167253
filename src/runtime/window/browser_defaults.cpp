/*
 * Puts the page under a notice bar and connects the browser behaviours to its view. The notice is
 * built first because downloads and the load indicator use it; the new-window and navigation
 * policies share one default handler.
 */
#include "runtime/window/browser_defaults.h"

#include "runtime/window/navigation_policy.h"
#include "runtime/window/new_window_policy.h"
#include "runtime/window/page_keys.h"

namespace dorvi::runtime {

BrowserDefaults::BrowserDefaults(WebKitWebContext* context, WebKitWebView* view, GtkWindow* window,
                                 std::vector<OriginRule> trusted)
    : notice_(std::make_shared<NoticeBar>(GTK_WIDGET(view))),
      downloads_(context, view, window, notice_),
      load_indicator_(GTK_OVERLAY(notice_->widget()), view) {
  auto handler = connect_default_handler(view, notice_);
  connect_new_window_policy(view, handler);
  connect_navigation_policy(view, std::move(handler), std::move(trusted));
  connect_page_keys(view);
}

}  // namespace dorvi::runtime
