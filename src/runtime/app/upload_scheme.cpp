#include "runtime/app/upload_scheme.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/callback_data.h"
#include "runtime/calls/call_message.h"
#include "runtime/glib_ptr.h"

namespace dorvi::runtime {
namespace {

constexpr std::size_t block_size = 1 << 20;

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

// The whole body, read in large blocks; nothing when it cannot be read.
// Read where it lies: only the command API's uploads get this far, and
// their bodies are strings WebKit holds in memory.
std::optional<std::string> body_of(WebKitURISchemeRequest* request) {
  auto source = adopt(webkit_uri_scheme_request_get_http_body(request));  // ours to free
  std::string body;
  if (!source) return body;
  std::size_t size = 0;
  for (;;) {
    if (body.size() - size < block_size / 4) body.resize(std::max(body.size() * 2, block_size));
    ErrorPtr error;
    gssize got = g_input_stream_read(source.get(), body.data() + size, body.size() - size, nullptr, error.out());
    if (got < 0) {
      g_warning("cannot read an upload: %s", error.get()->message);
      return std::nullopt;
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  body.resize(size);
  return body;
}

void receive(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto& receiver = *static_cast<const UploadReceiver*>(user_data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0 || !view ||
      !receiver.admit(view, key_of(request)))
    return finish_refused(request, "not an upload of the command API");
  auto body = body_of(request);
  if (!body) return finish_refused(request, "unreadable upload");
  // Shared: a sink is copied as it is passed on, and answers once.
  std::shared_ptr<WebKitURISchemeRequest> held = retain(request);
  receiver.receive(view, *body, [held = std::move(held)](const CommandResult& result) {
    finish_with_reply(held.get(), result);
  });
}

}  // namespace

void register_upload_scheme(WebKitWebContext* context, UploadReceiver receiver) {
  auto data = std::make_unique<UploadReceiver>(std::move(receiver));
  webkit_web_context_register_uri_scheme(context, upload_scheme, receive, data.release(),
                                         delete_owned<UploadReceiver>);
  // Fetched from the panel's https pages: not mixed content, and readable
  // under CORS.
  WebKitSecurityManager* manager = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(manager, upload_scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(manager, upload_scheme);
}

}  // namespace dorvi::runtime
