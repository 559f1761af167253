#include "runtime/call_message.h"

#include <glib.h>

#include "runtime/glib_ptr.h"

namespace dorvi::runtime {
namespace {

Error malformed(const std::string& why) { return Error{"invalid call message: " + why}; }

bool is_string_member(const Json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string();
}

std::optional<Bytes> decode_base64(const std::string& text) {
  // g_base64_decode stops quietly at bad input; check the alphabet first.
  if (text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
      std::string::npos)
    return std::nullopt;
  gsize length = 0;
  GPtr<guchar, g_free> decoded(g_base64_decode(text.c_str(), &length));
  return Bytes(decoded.get(), decoded.get() + length);
}

}  // namespace

Result<CallMessage> parse_call_message(std::string_view text) {
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded()) return malformed("not JSON");
  if (!message.is_object()) return malformed("not an object");
  for (const char* key : {"secret", "url", "command"})
    if (!is_string_member(message, key)) return malformed(std::string("no string `") + key + "`");

  CallMessage call;
  call.secret = message["secret"].get<std::string>();
  call.document_url = message["url"].get<std::string>();
  call.command = message["command"].get<std::string>();
  auto args = message.find("args");
  auto bytes = message.find("bytes");
  if ((args == message.end()) == (bytes == message.end())) return malformed("needs either `args` or `bytes`");
  if (args != message.end()) {
    if (!args->is_object()) return malformed("`args` must be an object");
    call.payload = std::move(*args);
  } else {
    if (!bytes->is_string()) return malformed("`bytes` must be a base64 string");
    auto decoded = decode_base64(bytes->get<std::string>());
    if (!decoded) return malformed("`bytes` must be a base64 string");
    call.payload = std::move(*decoded);
  }
  return call;
}

std::string encode_reply(const CommandResult& result) {
  Json reply = Json::object();
  if (result.ok())
    reply["value"] = result.value();
  else
    reply["error"] = result.error();
  // Strings that are not valid UTF-8 reach the page with U+FFFD in place.
  return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace dorvi::runtime
