#include "runtime/window/window_queries.h"

namespace dorvi::runtime {
namespace {

int scale(const Window& window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window.gtk_window())); }

Json size_json(const Window& window, int width, int height) {
  return Json{{"width", width * scale(window)}, {"height", height * scale(window)}};
}

Json position_json(const Window& window, int x, int y) {
  return Json{{"x", x * scale(window)}, {"y", y * scale(window)}};
}

GdkWindowState state(const Window& window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
  return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

bool has_state(const Window& window, GdkWindowState flag) { return (state(window) & flag) != 0; }

GdkRectangle frame(const Window& window) {
  GdkRectangle rect{};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()))) gdk_window_get_frame_extents(gdk, &rect);
  return rect;
}

}  // namespace

Json query_title(const Window& window) {
  const char* title = gtk_window_get_title(window.gtk_window());
  return Json(title ? title : "");
}

Json query_scale_factor(const Window& window) { return Json(static_cast<double>(scale(window))); }

Json query_inner_size(const Window& window) {
  GtkWidget* view = GTK_WIDGET(window.web_view());
  return size_json(window, gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view));
}

Json query_outer_size(const Window& window) {
  GdkRectangle rect = frame(window);
  return size_json(window, rect.width, rect.height);
}

Json query_inner_position(const Window& window) {
  int x = 0, y = 0;
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()))) gdk_window_get_origin(gdk, &x, &y);
  return position_json(window, x, y);
}

Json query_outer_position(const Window& window) {
  GdkRectangle rect = frame(window);
  return position_json(window, rect.x, rect.y);
}

Json query_is_maximized(const Window& window) { return Json(static_cast<bool>(gtk_window_is_maximized(window.gtk_window()))); }
Json query_is_minimized(const Window& window) { return Json(has_state(window, GDK_WINDOW_STATE_ICONIFIED)); }
Json query_is_fullscreen(const Window& window) { return Json(has_state(window, GDK_WINDOW_STATE_FULLSCREEN)); }
Json query_is_focused(const Window& window) { return Json(static_cast<bool>(gtk_window_is_active(window.gtk_window()))); }
Json query_is_decorated(const Window& window) { return Json(static_cast<bool>(gtk_window_get_decorated(window.gtk_window()))); }
Json query_is_resizable(const Window& window) { return Json(static_cast<bool>(gtk_window_get_resizable(window.gtk_window()))); }
Json query_is_closable(const Window& window) { return Json(static_cast<bool>(gtk_window_get_deletable(window.gtk_window()))); }
Json query_is_visible(const Window& window) { return Json(static_cast<bool>(gtk_widget_is_visible(GTK_WIDGET(window.gtk_window())))); }
Json query_is_enabled(const Window& window) { return Json(static_cast<bool>(gtk_widget_is_sensitive(GTK_WIDGET(window.gtk_window())))); }
Json query_is_always_on_top(const Window& window) { return Json(has_state(window, GDK_WINDOW_STATE_ABOVE)); }

Json query_theme(const Window& window) {
  gboolean dark = FALSE;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(window.gtk_window())), "gtk-application-prefer-dark-theme", &dark,
               nullptr);
  return Json(dark ? "dark" : "light");
}

Json query_webview_size(const Window& window) { return query_inner_size(window); }

Json query_webview_position(const Window& window) {
  GtkAllocation allocation;
  gtk_widget_get_allocation(GTK_WIDGET(window.web_view()), &allocation);
  return position_json(window, allocation.x, allocation.y);
}

}  // namespace dorvi::runtime
