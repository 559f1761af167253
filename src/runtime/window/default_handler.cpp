#include "runtime/window/default_handler.h"

#include <string>

#include "runtime/glib_ptr.h"

namespace dorvi::runtime {
namespace {

struct LaunchWatch {
  std::weak_ptr<NoticeBar> notice;
  std::string uri;
};

void launch_done(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<LaunchWatch> watch(static_cast<LaunchWatch*>(data));
  ErrorPtr error;
  if (g_app_info_launch_default_for_uri_finish(result, error.out())) return;
  if (auto notice = watch->notice.lock())
    notice->show("Could not open " + watch->uri + ": " + error.message(), NoticeKind::failure);
}

}  // namespace

bool opens_with_default_handler(std::string_view uri) {
  if (uri.find('\0') != std::string_view::npos) return false;
  UriPtr parsed(g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return false;
  std::string scheme = g_uri_get_scheme(parsed.get());
  if (scheme == "mailto") return true;
  const char* host = g_uri_get_host(parsed.get());
  return (scheme == "http" || scheme == "https") && host && *host;
}

// GIO picks the desktop's handler for the scheme, or the OpenURI portal
// inside a sandbox.
void open_with_default_handler(WebKitWebView* view, const char* uri, const std::weak_ptr<NoticeBar>& notice) {
  if (!uri || !opens_with_default_handler(uri)) return;
  auto context = adopt(gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(view))));
  g_app_info_launch_default_for_uri_async(uri, G_APP_LAUNCH_CONTEXT(context.get()), nullptr, launch_done,
                                          new LaunchWatch{notice, uri});
}

}  // namespace dorvi::runtime
