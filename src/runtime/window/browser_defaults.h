// What a browser window does for its page beyond showing it, on by default
// in every window: new-window requests and links out of the window's
// trusted origins go to the desktop's default handler, downloads ask where
// to save, reload, zoom and history keys work, a notice over the page tells
// the user about these, and a bar at its top shows a slow load under way.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "runtime/calls/access_policy.h"
#include "runtime/window/downloads.h"
#include "runtime/window/load_indicator.h"
#include "runtime/window/notice_bar.h"

namespace dorvi::runtime {

class BrowserDefaults {
 public:
  // `trusted` are the origins whose pages belong in the window.
  BrowserDefaults(WebKitWebContext* context, WebKitWebView* view, GtkWindow* window,
                  std::vector<OriginRule> trusted);

  // The page with the notice over it: what the window holds.
  GtkWidget* content() const { return notice_->widget(); }

 private:
  std::shared_ptr<NoticeBar> notice_;
  Downloads downloads_;
  LoadIndicator load_indicator_;
};

}  // namespace dorvi::runtime
