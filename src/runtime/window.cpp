/*
 * Assembles a toolkit window around one web view: scripts go into a content manager, the view is
 * built on it, and loading starts last, once settings and the destroy signal are in place. The
 * window can also be destroyed from the toolkit's side; handle_destroy then clears both pointers
 * and tells the owner, so a null window_ means there is nothing left to destroy.
 */
#include "runtime/window.h"

#include "runtime/asset_scheme.h"

namespace dorvi::runtime {
namespace {

void add_top_frame_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The manager keeps a reference of its own, so ours is dropped.
  webkit_user_script_unref(script);
}

// Pages get scripts, but no developer tools and no clipboard of their own.
void apply_web_settings(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
}

void apply_size_hints(GtkWindow* window, const WindowSettings& settings) {
  gtk_window_set_default_size(window, settings.inner_size.width, settings.inner_size.height);
  if (settings.min_inner_size) {
    GdkGeometry geometry{};
    geometry.min_width = settings.min_inner_size->width;
    geometry.min_height = settings.min_inner_size->height;
    // The mask names the minimum size alone, so the zeroed fields of the geometry are ignored.
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (settings.maximized) gtk_window_maximize(window);
}

std::string address_of(const WindowUrl& url) {
  if (const auto* external = std::get_if<ExternalUrl>(&url)) return external->url;
  return asset_url(std::get<AppPage>(url).path);
}

}  // namespace

Window::Window(GtkApplication* app, WebKitWebContext* context, const WindowSettings& settings,
               const std::vector<std::string>& page_scripts, std::function<void(Window&)> on_destroyed)
    : label_(settings.label),
      window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      content_(adopt(webkit_user_content_manager_new())),
      on_destroyed_(std::move(on_destroyed)) {
  for (const auto& script : page_scripts) add_top_frame_script(content_.get(), script);
  for (const auto& script : settings.init_scripts) add_top_frame_script(content_.get(), script);

  // WebKit takes the context and the content manager only at construction. The new view starts
  // with a floating reference, which the container takes over when the view is added below.
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                           content_.get(), nullptr));
  apply_web_settings(web_view_);

  gtk_window_set_title(window_, settings.title.c_str());
  apply_size_hints(window_, settings);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
  gtk_window_set_application(window_, app);
  g_signal_connect(window_, "destroy", G_CALLBACK(handle_destroy), this);

  webkit_web_view_load_uri(web_view_, address_of(settings.url).c_str());
}

Window::~Window() {
  if (window_) {
    // Disconnected first, so that destroying the window here does not run handle_destroy, and
    // through it on_destroyed_, on an object being torn down.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void Window::show() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

void Window::handle_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  // Cleared before the callback: should that delete this object, the destructor finds no window
  // and does not destroy it a second time.
  window->window_ = nullptr;
  window->web_view_ = nullptr;
  window->on_destroyed_(*window);
}

}  // namespace dorvi::runtime
