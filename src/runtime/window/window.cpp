/*
 * Builds an application window in two steps and ties its page to the runtime. show_empty_frame
 * puts a bare toplevel on screen and waits for it to be drawn; a Window then takes that frame
 * over, fills it with a web view and starts the load, and show() reveals the contents. Page
 * messages, new documents and the end of the window are passed on through hooks_. Once the toolkit
 * destroys the frame, window_ and web_view_ are null, which is how the destructor, current_url and
 * evaluate know.
 */
#include "runtime/window/window.h"

#include <memory>

#include "runtime/app/asset_scheme.h"
#include "runtime/calls/call_message.h"
#include "runtime/window/browser_defaults.h"
#include "runtime/window/recovery.h"

namespace dorvi::runtime {
namespace {

// Runs before the page's own scripts and not in its iframes; the two nulls set no address filter.
void add_top_frame_script(WebKitUserContentManager* content, const std::string& source) {
  GPtr<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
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
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (settings.maximized) gtk_window_maximize(window);
}

// Runs the main loop until the window's first frame has been drawn, or for
// a tenth of a second at most (a compositor that has not configured it yet).
void wait_for_first_frame(GtkWindow* window) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  if (!clock) return;
  bool done = false;
  gulong painted = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &done);
  // Also wakes the blocking iteration below, which could otherwise wait without end. Both
  // callbacks write to `done` on this stack frame, so neither may outlive the function.
  guint limit = g_timeout_add(100, [](gpointer flag) { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &done);
  while (!done) g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(clock, painted);
  // The timeout removes itself when it fires, so its id may be gone by now; g_source_remove would
  // then log a warning.
  if (GSource* source = g_main_context_find_source_by_id(nullptr, limit)) g_source_destroy(source);
}

std::string address_of(const WindowUrl& url) {
  if (const auto* external = std::get_if<ExternalUrl>(&url)) return external->url;
  return asset_url(std::get<AppPage>(url).path);
}

}  // namespace

GtkWindow* show_empty_frame(GtkApplication* app, const WindowSettings& settings) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, settings.title.c_str());
  apply_size_hints(window, settings);
  gtk_window_set_application(window, app);
  gtk_widget_show(GTK_WIDGET(window));
  wait_for_first_frame(window);
  return window;
}

Window::Window(GtkWindow* frame, WebKitWebContext* context, const WindowSettings& settings,
               const std::vector<std::string>& page_scripts, std::vector<OriginRule> trusted, WindowHooks hooks)
    : label_(settings.label),
      window_(frame),
      content_(adopt(webkit_user_content_manager_new())),
      hooks_(std::move(hooks)) {
  // Scripts run in the order they are added, so page_scripts have run by the time a window's
  // init_scripts start.
  for (const auto& script : page_scripts) add_top_frame_script(content_.get(), script);
  for (const auto& script : settings.init_scripts) add_top_frame_script(content_.get(), script);
  std::string signal = std::string("script-message-with-reply-received::") + channel_name;
  g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(handle_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), channel_name, nullptr);

  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                           content_.get(), nullptr));
  apply_web_settings(web_view_);
  defaults_ = std::make_unique<BrowserDefaults>(context, web_view_, window_, std::move(trusted));

  gtk_container_add(GTK_CONTAINER(window_), defaults_->content());
  g_signal_connect(window_, "destroy", G_CALLBACK(handle_destroy), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(handle_load_changed), this);

  // Built before the load starts, so even a first failure is handled. Its load-changed handler is
  // connected after the window's, so on_new_document runs before Recovery notes what is shown.
  recovery_ = std::make_unique<Recovery>(web_view_, address_of(settings.url), settings.page_texts);
  webkit_web_view_load_uri(web_view_, address_of(settings.url).c_str());
}

Window::~Window() {
  recovery_.reset();
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  webkit_user_content_manager_unregister_script_message_handler(content_.get(), channel_name);
  // Null when the toolkit has already destroyed the frame. Otherwise the handlers go first, so
  // that destroying it does not call handle_destroy, and with it on_destroyed, on a window that is
  // being torn down.
  if (window_) {
    g_signal_handlers_disconnect_by_data(web_view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

std::string Window::current_url() const {
  const char* uri = web_view_ ? webkit_web_view_get_uri(web_view_) : nullptr;
  return uri ? uri : "";
}

void Window::evaluate(const std::string& script) const {
  if (!web_view_) return;
  // With no callback, the result and any script error are dropped; nothing waits for the script.
  webkit_web_view_evaluate_javascript(web_view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void Window::show() {
  // Showing only the toplevel again would not reach the widgets added to it since. The frame must
  // still exist.
  gtk_widget_show_all(GTK_WIDGET(window_));
  // The frame was shown empty, so the toolkit gave the focus to nothing; as
  // on a window's first show, it goes to the first widget that takes it.
  if (!gtk_window_get_focus(window_)) gtk_widget_child_focus(GTK_WIDGET(window_), GTK_DIR_TAB_FORWARD);
  gtk_window_present(window_);
}

void Window::handle_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  window->recovery_.reset();
  // Cleared before the hook, so that within it current_url is empty and evaluate does nothing, and
  // the destructor does not destroy the frame again. `window` is not touched after the hook.
  window->window_ = nullptr;
  window->web_view_ = nullptr;
  window->hooks_.on_destroyed(*window);
}

// Every message gets an answer; the page settles its promise from the JSON
// text of the reply.
gboolean Window::handle_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer self) {
  // The context and the reply are both retained below, since the answer may come after this
  // handler has returned.
  auto* window = static_cast<Window*>(self);
  // Shared: a sink is copied as it is passed on, and answers once.
  std::shared_ptr<JSCContext> context = retain(jsc_value_get_context(value));
  std::shared_ptr<WebKitScriptMessageReply> held =
      GPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref>(webkit_script_message_reply_ref(reply));
  Responder::Sink sink = [context = std::move(context), held = std::move(held)](const CommandResult& result) {
    std::string text = encode_reply(result);
    auto answer = adopt(jsc_value_new_string(context.get(), text.c_str()));
    webkit_script_message_reply_return_value(held.get(), answer.get());
  };
  if (!jsc_value_is_string(value)) {
    sink(Error{"invalid call message: not a string"});
    return TRUE;
  }
  // As bytes: the length comes with them, so a NUL in a lifted string is
  // kept, and the text is read where it lies instead of being copied.
  BytesPtr message(jsc_value_to_string_as_bytes(value));
  gsize size = 0;
  const auto* data = message ? static_cast<const char*>(g_bytes_get_data(message.get(), &size)) : nullptr;
  // The string_view points into `message`, which is released on return, so a hook that needs the
  // text later has to copy it.
  window->hooks_.on_message(*window, std::string_view(data ? data : "", data ? size : 0), std::move(sink));
  return TRUE;
}

void Window::handle_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // Committed means the new document has taken the old one's place; a load that has only started
  // or been redirected is not reported.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Window*>(self)->hooks_.on_new_document(*static_cast<Window*>(self));
}

}  // namespace dorvi::runtime
