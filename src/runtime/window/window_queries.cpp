/*
 * Each query asks GTK or GDK afresh, so nothing is cached between calls. Sizes and positions come
 * back in the toolkit's logical units and pass through size_json or position_json, which multiply
 * by the window's scale factor. Some states are read from the GtkWindow, others from the GDK
 * window's state flags. The GDK window exists only once the GtkWindow is realized, so code that
 * needs it has a fallback for null: no flags, a zero rectangle or a zero origin.
 */
#include "runtime/window/window_queries.h"

#include <optional>
#include <span>

#include "runtime/glib_ptr.h"

namespace dorvi::runtime {
namespace {

int scale(const Window& window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window.gtk_window())); }

// Takes logical units, so callers must not scale first: 800 by 600 at scale 2 gives 1600 and 1200.
Json size_json(const Window& window, int width, int height) {
  return Json{{"width", width * scale(window)}, {"height", height * scale(window)}};
}

Json position_json(const Window& window, int x, int y) {
  return Json{{"x", x * scale(window)}, {"y", y * scale(window)}};
}

// Without a GDK window no flag is set, so the queries built on has_state answer false rather than
// fail.
GdkWindowState state(const Window& window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
  return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

bool has_state(const Window& window, GdkWindowState flag) { return (state(window) & flag) != 0; }

// The extents include the window manager's decorations, with x and y in root window coordinates.
// They are still logical; the outer size and position queries scale them. All zero without a GDK
// window.
GdkRectangle frame(const Window& window) {
  GdkRectangle rect{};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()))) gdk_window_get_frame_extents(gdk, &rect);
  return rect;
}

// The kinds of window that window managers maximize; panels, menus, splash
// screens and tool palettes keep their size.
bool kind_is_maximizable(GtkWindow* window) {
  GdkWindowTypeHint hint = gtk_window_get_type_hint(window);
  return hint == GDK_WINDOW_TYPE_HINT_NORMAL || hint == GDK_WINDOW_TYPE_HINT_DIALOG;
}

// Whether the window manager lets the window be maximized now, where it
// says what it allows (the allowed actions of an X11 window manager);
// nothing where it does not.
std::optional<bool> manager_allows_maximize(GdkWindow* gdk) {
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  // Offset 0 and the largest length ask for the whole list, and FALSE leaves the property in
  // place. A window without the property ends here with no answer, which is different from a
  // refusal.
  if (!gdk_property_get(gdk, gdk_atom_intern_static_string("_NET_WM_ALLOWED_ACTIONS"),
                        gdk_atom_intern_static_string("ATOM"), 0, G_MAXLONG, FALSE, &type, &format, &length, &data))
    return std::nullopt;
  // The caller has to free the data; taking it over before the type check means the early return
  // below frees it too.
  GPtr<guchar, g_free> owned(data);
  // Data of another type must not be read as atoms by the cast that follows.
  if (type != gdk_atom_intern_static_string("ATOM")) return std::nullopt;
  // The toolkit hands X11 atoms over as its own.
  std::span<const GdkAtom> actions(reinterpret_cast<const GdkAtom*>(data), length / sizeof(GdkAtom));
  GdkAtom horizontal = gdk_atom_intern_static_string("_NET_WM_ACTION_MAXIMIZE_HORZ");
  GdkAtom vertical = gdk_atom_intern_static_string("_NET_WM_ACTION_MAXIMIZE_VERT");
  // One direction is enough: a list with only the horizontal action already answers true.
  for (GdkAtom action : actions)
    if (action == horizontal || action == vertical) return true;
  // The manager published a list without either action, so this is a definite no, even when the
  // list is empty.
  return false;
}

}  // namespace

Json query_title(const Window& window) {
  // GTK returns null for a window without a title; the page then gets an empty string.
  const char* title = gtk_window_get_title(window.gtk_window());
  return Json(title ? title : "");
}

Json query_scale_factor(const Window& window) { return Json(static_cast<double>(scale(window))); }

// Measures the web view, not the GTK window, so anything else laid out in the window is left out.
Json query_inner_size(const Window& window) {
  GtkWidget* view = GTK_WIDGET(window.web_view());
  return size_json(window, gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view));
}

Json query_outer_size(const Window& window) {
  GdkRectangle rect = frame(window);
  return size_json(window, rect.width, rect.height);
}

// The GDK window's own origin on the root window, without the frame that query_outer_position
// counts in.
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
// The cheap toolkit checks come first and can only refuse. The window manager is asked last, and
// its silence counts as consent: a missing GDK window or an empty optional gives true, and only an
// explicit false gives false.
Json query_is_maximizable(const Window& window) {
  GtkWindow* gtk = window.gtk_window();
  if (!gtk_window_get_resizable(gtk) || !kind_is_maximizable(gtk)) return Json(false);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(gtk));
  return Json(!gdk || manager_allows_maximize(gdk).value_or(true));
}

Json query_is_closable(const Window& window) { return Json(static_cast<bool>(gtk_window_get_deletable(window.gtk_window()))); }
// Reads the widget's visible flag, so a minimized window still counts as visible.
Json query_is_visible(const Window& window) { return Json(static_cast<bool>(gtk_widget_is_visible(GTK_WIDGET(window.gtk_window())))); }
Json query_is_enabled(const Window& window) { return Json(static_cast<bool>(gtk_widget_is_sensitive(GTK_WIDGET(window.gtk_window())))); }
Json query_is_always_on_top(const Window& window) { return Json(has_state(window, GDK_WINDOW_STATE_ABOVE)); }

// Reports the application's dark preference from the GTK settings, not the name of the theme in
// use.
Json query_theme(const Window& window) {
  gboolean dark = FALSE;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(window.gtk_window())), "gtk-application-prefer-dark-theme", &dark,
               nullptr);
  return Json(dark ? "dark" : "light");
}

Json query_webview_size(const Window& window) { return query_inner_size(window); }

// The allocation is relative to the window, so this is the view's offset inside it and not a place
// on the screen.
Json query_webview_position(const Window& window) {
  GtkAllocation allocation;
  gtk_widget_get_allocation(GTK_WIDGET(window.web_view()), &allocation);
  return position_json(window, allocation.x, allocation.y);
}

}  // namespace dorvi::runtime
