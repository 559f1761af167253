// The baseline the shell is measured against: a GTK 3 window with one
// WebKitGTK web view on the URL given, and nothing of the shell's own. It
// registers a raw reply-enabled handler on the channel the shell uses, which
// takes each message out as a string (as the shell must) and answers with
// the value the shell would give, without any sender check, access check or
// event. Update pieces are received and discarded.
//
//   dorvi-bench-bare-webview URL

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char channel[] = "dorvi_ipc";
std::size_t received_bytes = 0;

// Decoded length of base64 text, without decoding it.
std::size_t decoded_length(const char* text, std::size_t length) {
  std::size_t padding = 0;
  while (length > 0 && padding < 2 && text[length - 1] == '=') --length, ++padding;
  return length / 4 * 3 + (length % 4 ? length % 4 - 1 : 0);
}

// The shell's reply texts, for the commands the benchmark pages send.
std::string answer(const char* message) {
  const char* tail = std::strchr(message, '\n');
  std::string head = tail ? std::string(message, tail) : std::string(message);
  if (head.find("\"command\":\"dorvi_update_chunk\"") != std::string::npos) {
    if (tail) received_bytes += decoded_length(tail + 1, std::strlen(tail + 1));
    return "{\"value\":" + std::to_string(received_bytes) + "}";
  }
  if (head.find("\"command\":\"dorvi_update_begin\"") != std::string::npos) {
    received_bytes = 0;
    return "{\"value\":\"/tmp/dorvi-update/bench.AppImage\"}";
  }
  if (head.find("\"command\":\"app.version\"") != std::string::npos) return "{\"value\":\"" BARE_APP_VERSION "\"}";
  return "{\"value\":null}";
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  char* text = jsc_value_to_string(value);
  std::string reply_text = answer(text);
  g_free(text);
  JSCValue* result = jsc_value_new_string(jsc_value_get_context(value), reply_text.c_str());
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::dorvi_ipc", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, channel, nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));

  // The shell's window geometry, so both paint the same area.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
