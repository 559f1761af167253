// Before GLib is included: the domain of what this file logs.
#define G_LOG_DOMAIN "dorvi"

#include "runtime/app/upload_scheme.h"

#include <memory>
#include <string>
#include <string_view>

#include "runtime/calls/call_message.h"
#include "runtime/glib_ptr.h"

namespace dorvi::runtime {
namespace {

GQuark upload_error_quark() { return g_quark_from_static_string("dorvi-upload-error"); }

void finish_refused(WebKitURISchemeRequest* request, const char* why) {
  ErrorPtr error;
  g_set_error_literal(error.out(), upload_error_quark(), 400, why);
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// The answer as the message channel's reply text. Any origin may read it:
// what it says is for the caller, which the call's own checks judged.
void finish_with_reply(WebKitURISchemeRequest* request, const CommandResult& result) {
  std::string text = encode_reply(result);
  BytesPtr bytes(g_bytes_new(text.data(), text.size()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(text.size())));
  webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The key an upload names: its whole path but the leading '/'.
std::string_view key_of(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string_view key = path ? path : "";
  if (key.starts_with('/')) key.remove_prefix(1);
  return key;
}

// A body is read while the loop runs, as a stream may come from elsewhere.
struct BodyRead {
  std::shared_ptr<const UploadReceiver> receiver;
  ObjectPtr<WebKitURISchemeRequest> request;
  ObjectPtr<GInputStream> source;
  ObjectPtr<GMemoryOutputStream> body;
};

void body_read(GObject* sink, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  ErrorPtr error;
  if (g_output_stream_splice_finish(G_OUTPUT_STREAM(sink), result, error.out()) < 0) {
    g_warning("cannot read an upload: %s", error.get()->message);
    return finish_refused(read->request.get(), "unreadable upload");
  }
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(read->request.get());
  if (!view) return finish_refused(read->request.get(), "no web view");
  BytesPtr bytes(g_memory_output_stream_steal_as_bytes(read->body.get()));
  gsize size = 0;
  const auto* text = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  std::shared_ptr<WebKitURISchemeRequest> request(read->request.release(), g_object_unref);
  read->receiver->receive(view, std::string_view(text ? text : "", size),
                          [request = std::move(request)](const CommandResult& result) {
                            finish_with_reply(request.get(), result);
                          });
}

void receive(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto& receiver = *static_cast<std::shared_ptr<const UploadReceiver>*>(user_data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0 || !view ||
      !receiver->admit(view, key_of(request)))
    return finish_refused(request, "not an upload of the command API");
  auto body = adopt(G_MEMORY_OUTPUT_STREAM(g_memory_output_stream_new_resizable()));
  GInputStream* source = webkit_uri_scheme_request_get_http_body(request);  // ours to free
  if (!source) source = g_memory_input_stream_new();
  GOutputStream* sink = G_OUTPUT_STREAM(body.get());
  auto* read = new BodyRead{receiver, retain(request), adopt(source), std::move(body)};
  g_output_stream_splice_async(sink, source,
                               static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                                     G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                               G_PRIORITY_DEFAULT, nullptr, body_read, read);
}

}  // namespace

void register_upload_scheme(WebKitWebContext* context, UploadReceiver receiver) {
  using Held = std::shared_ptr<const UploadReceiver>;
  webkit_web_context_register_uri_scheme(
      context, upload_scheme, receive, new Held(std::make_shared<const UploadReceiver>(std::move(receiver))),
      [](gpointer data) { delete static_cast<Held*>(data); });
  // Fetched from the panel's https pages: not mixed content, and readable
  // under CORS.
  WebKitSecurityManager* manager = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(manager, upload_scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(manager, upload_scheme);
}

}  // namespace dorvi::runtime
