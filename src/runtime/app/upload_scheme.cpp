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

// The whole body, or nothing when it cannot be read.
BytesPtr body_of(WebKitURISchemeRequest* request) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) return BytesPtr(g_bytes_new(nullptr, 0));
  auto sink = adopt(G_MEMORY_OUTPUT_STREAM(g_memory_output_stream_new_resizable()));
  ErrorPtr error;
  if (g_output_stream_splice(G_OUTPUT_STREAM(sink.get()), body,
                             static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                                   G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                             nullptr, error.out()) < 0) {
    g_warning("cannot read an upload: %s", error.get()->message);
    return nullptr;
  }
  return BytesPtr(g_memory_output_stream_steal_as_bytes(sink.get()));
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

void receive(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto& receiver = *static_cast<UploadReceiver*>(user_data);
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0)
    return finish_refused(request, "only POST");
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  BytesPtr body = body_of(request);
  if (!view || !body) return finish_refused(request, "unreadable upload");
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(body.get(), &size));
  std::shared_ptr<WebKitURISchemeRequest> held(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), g_object_unref);
  receiver(view, std::string_view(data ? data : "", size), [held = std::move(held)](const CommandResult& result) {
    finish_with_reply(held.get(), result);
  });
}

}  // namespace

void register_upload_scheme(WebKitWebContext* context, UploadReceiver receiver) {
  webkit_web_context_register_uri_scheme(context, upload_scheme, receive, new UploadReceiver(std::move(receiver)),
                                         [](gpointer data) { delete static_cast<UploadReceiver*>(data); });
  // Fetched from the panel's https pages: not mixed content, and readable
  // under CORS.
  WebKitSecurityManager* manager = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(manager, upload_scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(manager, upload_scheme);
}

}  // namespace dorvi::runtime
