/*
 * Takes a saved file to its default program or its folder through a chain of GIO callbacks. One
 * Handover travels along the chain, owned by a single step at a time, and carries what a later
 * failure notice needs. Opening a file launches directly; showing it tries the session bus first
 * and falls back to launching the folder.
 */
#include "runtime/window/desktop_files.h"

#include <glib/gi18n.h>

#include "runtime/callback_data.h"
#include "runtime/glib_ptr.h"
#include "runtime/window/download_text.h"

namespace dorvi::runtime {
namespace {

struct Handover {
  DownloadAction action;
  std::string path;
  ObjectPtr<GAppLaunchContext> context;
  std::weak_ptr<NoticeBar> notice;
};

ObjectPtr<GAppLaunchContext> launch_context(GtkWindow* window) {
  // A null window falls back to the default display. With no display either, the launch goes ahead
  // with a null context, which GIO accepts.
  GdkDisplay* display = window ? gtk_widget_get_display(GTK_WIDGET(window)) : gdk_display_get_default();
  if (!display) return nullptr;
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(display);
  // GTK knows the event's time only while that event is being handled, so the context is made
  // before the first asynchronous step, not in a callback.
  gdk_app_launch_context_set_timestamp(context, gtk_get_current_event_time());
  return ObjectPtr<GAppLaunchContext>(G_APP_LAUNCH_CONTEXT(context));
}

std::string uri_of(const std::string& path) { return take_string(g_filename_to_uri(path.c_str(), nullptr, nullptr)); }

void tell_failure(const Handover& handover, const std::string& reason) {
  g_warning("could not hand a download to the desktop: %s", reason.c_str());
  if (auto notice = handover.notice.lock())
    notice->show(download_action_failed_text(handover.action, handover.path, reason), NoticeKind::failure);
}

void launch_done(GObject*, GAsyncResult* result, gpointer data) {
  auto handover = take_from_callback<Handover>(data);
  ErrorPtr error;
  if (!g_app_info_launch_default_for_uri_finish(result, error.out())) tell_failure(*handover, error.message());
}

void launch_default(std::unique_ptr<Handover> handover, const std::string& uri) {
  if (uri.empty()) {
    // The wording follows `action`, so a folder that fails to open is still told as a failed Show
    // in Folder.
    tell_failure(*handover, _("not a local file"));
    return;
  }
  // Read before the call because arguments are evaluated in no fixed order, and the move could
  // empty `handover` first. The pointer stays valid, as the Handover lives on until launch_done.
  GAppLaunchContext* context = handover->context.get();
  g_app_info_launch_default_for_uri_async(uri.c_str(), context, nullptr, launch_done,
                                          release_to_callback(std::move(handover)));
}

void open_folder(std::unique_ptr<Handover> handover) {
  CharPtr folder(g_path_get_dirname(handover->path.c_str()));
  launch_default(std::move(handover), uri_of(folder.get()));
}

void show_items_done(GObject* bus, GAsyncResult* result, gpointer data) {
  auto handover = take_from_callback<Handover>(data);
  ErrorPtr error;
  GPtr<GVariant, g_variant_unref> reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  // Any error leads to the folder, a missing file manager service or a timeout alike. The user
  // hears of a failure only if that launch fails too.
  if (!reply) open_folder(std::move(handover));
}

void bus_ready(GObject*, GAsyncResult* result, gpointer data) {
  auto handover = take_from_callback<Handover>(data);
  ErrorPtr error;
  ObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, error.out()));
  std::string uri = uri_of(handover->path);
  if (!bus || uri.empty()) {
    open_folder(std::move(handover));
    return;
  }
  // The "^as" format needs the closing nullptr to find the array's end. GVariant copies the
  // strings, so `uri` may go when this function returns.
  const char* items[] = {uri.c_str(), nullptr};
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, show_items_done,
                         release_to_callback(std::move(handover)));
}

}  // namespace

void open_file(GtkWindow* window, const std::string& path, std::weak_ptr<NoticeBar> notice) {
  auto handover =
      std::make_unique<Handover>(Handover{DownloadAction::open, path, launch_context(window), std::move(notice)});
  launch_default(std::move(handover), uri_of(path));
}

void show_in_folder(GtkWindow* window, const std::string& path, std::weak_ptr<NoticeBar> notice) {
  auto handover = std::make_unique<Handover>(
      Handover{DownloadAction::show_in_folder, path, launch_context(window), std::move(notice)});
  // `window` was needed only for the context above; no callback holds it, so it may close while
  // the bus is being reached.
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, bus_ready, release_to_callback(std::move(handover)));
}

}  // namespace dorvi::runtime
