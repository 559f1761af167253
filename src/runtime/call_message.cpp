/*
 * Turns the text of a page's call into a CallMessage, and a CommandResult into reply text. A call
 * is a line of JSON with its secret, URL and command, and a payload given either as `args` or as
 * base64 `bytes`. String arguments may also follow the first newline as raw text, which `lifted`
 * cuts up by key and length. Anything malformed comes back as an error, not an exception.
 */
#include "runtime/call_message.h"

#include <glib.h>

#include <algorithm>
#include <optional>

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

// Bytes from 0x80 up fail whether char is signed or not. One byte per character also makes lengths
// in characters and bytes agree.
bool is_plain_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// Puts the lifted strings back into `args`, checking that they fill the
// tail exactly and name no argument twice.
std::optional<std::string> restore_lifted(Json& args, const Json& lifted, std::string_view tail) {
  if (!lifted.is_array()) return "`lifted` must be an array";
  // With the tail "abcde", [["a",3],["b",2]] gives a = "abc" and b = "de" and uses the tail up; a
  // length of 1 for b would leave "e" and fail below.
  for (const Json& entry : lifted) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_number_unsigned())
      return "`lifted` entries must be [key, length]";
    const auto& key = entry[0].get_ref<const std::string&>();
    auto length = entry[1].get<std::uint64_t>();
    if (length > tail.size()) return "lifted text is shorter than announced";
    // Also catches a key repeated within `lifted`, as earlier entries are already in `args`.
    if (args.contains(key)) return "argument `" + key + "` is given twice";
    std::string_view value = tail.substr(0, length);
    if (!is_plain_ascii(value)) return "lifted text must be printable ASCII";
    args[key] = std::string(value);
    tail.remove_prefix(length);
  }
  if (!tail.empty()) return "lifted text is longer than announced";
  return std::nullopt;
}

}  // namespace

Result<CallMessage> parse_call_message(std::string_view text) {
  std::string_view tail;
  bool has_tail = false;
  // JSON strings must escape a newline, so in one-line JSON the first raw one marks the end.
  if (auto end = text.find('\n'); end != std::string_view::npos) {
    tail = text.substr(end + 1);
    text = text.substr(0, end);
    // Kept apart from the tail's length: a newline with nothing after it still calls for `lifted`,
    // which may then be empty.
    has_tail = true;
  }
  // The false makes bad input yield a discarded value instead of throwing.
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
  // Equal when both are missing or both present, so exactly one passes.
  if ((args == message.end()) == (bytes == message.end())) return malformed("needs either `args` or `bytes`");
  auto lifted = message.find("lifted");
  if (has_tail != (lifted != message.end())) return malformed("`lifted` and text after the message go together");
  if (args != message.end()) {
    if (!args->is_object()) return malformed("`args` must be an object");
    if (has_tail)
      if (auto failure = restore_lifted(*args, *lifted, tail)) return malformed(*failure);
    call.payload = std::move(*args);
  } else {
    if (has_tail) return malformed("`bytes` cannot have lifted text");
    if (!bytes->is_string()) return malformed("`bytes` must be a base64 string");
    auto decoded = decode_base64(bytes->get<std::string>());
    if (!decoded) return malformed("`bytes` must be a base64 string");
    call.payload = std::move(*decoded);
  }
  return call;
}

// The reply is an object with one member, `value` or `error`, written without line breaks.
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
