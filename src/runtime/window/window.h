// A toolkit window holding one web view, and the web view's message
// channel to the shell.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/calls/access_policy.h"
#include "runtime/calls/call.h"
#include "runtime/glib_ptr.h"
#include "runtime/window/window_settings.h"

namespace dorvi::runtime {

class BrowserDefaults;
class Window;
class Recovery;

struct WindowHooks {
  // A message posted to the call channel; `reply` settles the page's promise.
  std::function<void(Window&, std::string_view message, Responder::Sink reply)> on_message;
  // A new top-level document replaced the previous one.
  std::function<void(Window&)> on_new_document;
  // The toolkit window is gone; the Window must not be used afterwards.
  std::function<void(Window&)> on_destroyed;
};

// The toolkit window for `settings` (title, size, maximized), shown and
// drawn once, empty: the web engine takes a good part of a second to bring
// up, and the window is there meanwhile. Owned by the toolkit.
GtkWindow* show_empty_frame(GtkApplication* app, const WindowSettings& settings);

class Window {
 public:
  static constexpr char channel_name[] = "dorvi_ipc";

  // Fills `frame` (from show_empty_frame) with a web view. `page_scripts`
  // are the runtime's own scripts; they run before the window's
  // initialization scripts. `trusted` are the origins whose pages belong in
  // the window; links out of them open elsewhere.
  Window(GtkWindow* frame, WebKitWebContext* context, const WindowSettings& settings,
         const std::vector<std::string>& page_scripts, std::vector<OriginRule> trusted, WindowHooks hooks);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }
  std::string current_url() const;
  void show();
  // Runs a script in the top-level document, without waiting for it.
  void evaluate(const std::string& script) const;

 private:
  static void handle_destroy(GtkWidget*, gpointer self);
  static gboolean handle_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer self);
  static void handle_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  std::string label_;
  GtkWindow* window_;          // owned by the toolkit
  WebKitWebView* web_view_;    // owned by window_
  ObjectPtr<WebKitUserContentManager> content_;
  std::unique_ptr<BrowserDefaults> defaults_;
  WindowHooks hooks_;
  std::unique_ptr<Recovery> recovery_;  // lives no longer than web_view_
};

}  // namespace dorvi::runtime
