// A toolkit window holding one web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/glib_ptr.h"
#include "runtime/window_settings.h"

namespace dorvi::runtime {

class Window {
 public:
  // `page_scripts` are the runtime's own scripts; they run before the
  // window's initialization scripts. `on_destroyed` runs when the toolkit
  // window goes away, after which this object must not be used.
  Window(GtkApplication* app, WebKitWebContext* context, const WindowSettings& settings,
         const std::vector<std::string>& page_scripts, std::function<void(Window&)> on_destroyed);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }
  void show();

 private:
  static void handle_destroy(GtkWidget*, gpointer self);

  std::string label_;
  GtkWindow* window_;          // owned by the toolkit once shown
  WebKitWebView* web_view_;    // owned by window_
  ObjectPtr<WebKitUserContentManager> content_;
  std::function<void(Window&)> on_destroyed_;
};

}  // namespace dorvi::runtime
