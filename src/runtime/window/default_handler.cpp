/*
 * Opens an address in the desktop's own program once it passes two checks in open(): the form of
 * the address, then the launch gate. Key and button presses on the view feed that gate through
 * handle_input. The launch itself is asynchronous, and launch_done reports only a failure.
 */
#include "runtime/window/default_handler.h"

#include <string>

#include "runtime/callback_data.h"
#include "runtime/glib_ptr.h"
#include "runtime/window/launch_text.h"

namespace dorvi::runtime {
namespace {

// Carries its own copy of the address and no pointer to the DefaultHandler, which may be gone
// before the launch ends.
struct LaunchWatch {
  std::weak_ptr<NoticeBar> notice;
  std::string uri;
};

void launch_done(GObject*, GAsyncResult* result, gpointer data) {
  auto watch = take_from_callback<LaunchWatch>(data);
  ErrorPtr error;
  if (g_app_info_launch_default_for_uri_finish(result, error.out())) return;
  if (auto notice = watch->notice.lock())
    notice->show(launch_failed_text(watch->uri, error.message()), NoticeKind::failure);
}

// The view's own handlers forward the event to the page, so the press is
// noted before the page can act on it.
gboolean handle_input(GtkWidget*, GdkEvent*, gpointer handler) {
  (*static_cast<std::shared_ptr<DefaultHandler>*>(handler))->note_user_input();
  // FALSE lets the event go on to the view; TRUE would swallow the user's key or click.
  return FALSE;
}

}  // namespace

bool opens_with_default_handler(std::string_view uri) {
  // The c_str() below ends at the first NUL, so without this test only the part before it would be
  // checked.
  if (uri.size() > max_handled_address || uri.find('\0') != std::string_view::npos) return false;
  UriPtr parsed(g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return false;
  std::string scheme = g_uri_get_scheme(parsed.get());
  // A mailto address has no host, so it is accepted before the host test. GLib gives the scheme in
  // lower case, so "HTTPS" matches too.
  if (scheme == "mailto") return true;
  const char* host = g_uri_get_host(parsed.get());
  return (scheme == "http" || scheme == "https") && host && *host;
}

DefaultHandler::DefaultHandler(WebKitWebView* view, std::weak_ptr<NoticeBar> notice)
    : view_(view), notice_(std::move(notice)) {}

void DefaultHandler::note_user_input() { dorvi::runtime::note_user_input(gate_); }

// GIO picks the desktop's handler for the scheme, or the OpenURI portal
// inside a sandbox.
void DefaultHandler::open(const char* uri, bool user_gesture) {
  // The null test comes first because a string_view cannot be made from a null pointer.
  if (!uri || !opens_with_default_handler(uri)) return;
  LaunchVerdict verdict = admit_launch(gate_, user_gesture, g_get_monotonic_time());
  if (verdict != LaunchVerdict::launch) {
    g_debug("not opening an address: %s", verdict_name(verdict));
    return;
  }
  auto context = adopt(gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(view_))));
  g_app_info_launch_default_for_uri_async(uri, G_APP_LAUNCH_CONTEXT(context.get()), nullptr, launch_done,
                                          release_to_callback(std::make_unique<LaunchWatch>(LaunchWatch{notice_, uri})));
}

std::shared_ptr<DefaultHandler> connect_default_handler(WebKitWebView* view, std::weak_ptr<NoticeBar> notice) {
  auto handler = std::make_shared<DefaultHandler>(view, std::move(notice));
  for (const char* signal : {"button-press-event", "key-press-event"})
    connect_owned(view, signal, G_CALLBACK(handle_input), std::make_unique<std::shared_ptr<DefaultHandler>>(handler));
  return handler;
}

}  // namespace dorvi::runtime
