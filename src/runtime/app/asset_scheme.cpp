/*
 * Answers web view requests for the application's built-in assets from memory. Registration ties
 * the asset table and the security settings to a web context; each request then goes through
 * serve, which turns the URI into a key, looks it up and finishes with the bytes or a not-found
 * error. Nothing is copied on the way, so the table and the settings must outlive the context.
 */
#include "runtime/app/asset_scheme.h"

#include <string>

#include "runtime/callback_data.h"
#include "runtime/glib_ptr.h"

namespace dorvi::runtime {
namespace {

// Borrowed pointers; only this small record belongs to the context.
struct SchemeData {
  const AssetTable* assets;
  const SecuritySection* security;
};

GQuark asset_error_quark() { return g_quark_from_static_string("dorvi-asset-error"); }

void finish_not_found(WebKitURISchemeRequest* request) {
  ErrorPtr error;
  // 404 is a code within this error domain; the load fails and no HTTP response is sent.
  g_set_error_literal(error.out(), asset_error_quark(), 404, "no such asset");
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// The asset key of a request, or nothing when it is not for our origin.
std::optional<std::string> asset_key(WebKitURISchemeRequest* request) {
  ErrorPtr error;
  UriPtr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED_PATH, error.out()));
  // Port -1 means the URI names none, so "localhost:80" is turned away too.
  if (!uri || g_strcmp0(g_uri_get_host(uri.get()), "localhost") != 0 || g_uri_get_port(uri.get()) != -1)
    return std::nullopt;
  // The path was kept encoded until here, so it is decoded once: "%2541" becomes "%41", not "A".
  // An encoded slash makes the decoding fail instead of adding a separator.
  std::string path = take_string(g_uri_unescape_string(g_uri_get_path(uri.get()), "/"));
  if (path.empty() || path == "/") return std::string("/index.html");
  return path;
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
  auto* data = static_cast<SchemeData*>(user_data);
  auto key = asset_key(request);
  auto asset = key ? data->assets->find(*key) : std::nullopt;
  if (!asset) return finish_not_found(request);

  // The stream reads straight from the table's memory, possibly after this function has returned.
  BytesPtr bytes(g_bytes_new_static(asset->bytes.data(), asset->bytes.size()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(asset->bytes.size())));
  std::string content_type(asset->mime_type);
  // "text/html" becomes "text/html; charset=utf-8", while "image/png" stays as it is.
  if (content_type.starts_with("text/")) content_type += "; charset=utf-8";
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  if (!data->security->response_headers.empty()) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending keeps both values when a name is listed twice.
    for (const auto& [name, value] : data->security->response_headers)
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

// "a.html" and "/a.html" give the same URL. The path is not escaped here, so it must come in
// already escaped.
std::string asset_url(std::string_view path) {
  std::string url = asset_origin;
  if (!path.starts_with('/')) url += '/';
  url += path;
  return url;
}

void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets, const SecuritySection& security) {
  auto data = std::make_unique<SchemeData>(SchemeData{&assets, &security});
  // The context takes the record over and frees it through delete_owned.
  webkit_web_context_register_uri_scheme(context, asset_scheme, serve, data.release(), delete_owned<SchemeData>);
  WebKitSecurityManager* manager = webkit_web_context_get_security_manager(context);
  // Marked secure so that the pages count as a secure origin, and CORS-enabled so that
  // cross-origin requests to the scheme are possible.
  webkit_security_manager_register_uri_scheme_as_secure(manager, asset_scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(manager, asset_scheme);
}

}  // namespace dorvi::runtime
