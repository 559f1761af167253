#include "runtime/calls/call_message.h"

#include <glib.h>

#include <cstring>
#include <optional>

#include "runtime/calls/base64.h"

namespace dorvi::runtime {
namespace {

Error malformed(const std::string& why) { return Error{"invalid call message: " + why}; }

// Deeper values are refused: copying or printing a value recurses once per
// level, on the main thread's stack, and the message is the page's to shape.
constexpr int deepest_nesting = 1000;

bool is_string_member(const Json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string();
}

// The UTF-8 bytes of the first `units` UTF-16 code units of `text`, which
// the page measured its strings in; nothing when `text` is shorter, is not
// UTF-8, or `units` ends inside a character.
std::optional<std::size_t> utf8_prefix(std::string_view text, std::uint64_t units) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t at = 0;
  while (units > 0) {
    // Base64 and other ASCII text, eight bytes at a time.
    while (units >= 8 && size - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + at, 8);
      if (word & 0x8080808080808080ULL) break;
      at += 8;
      units -= 8;
    }
    if (units == 0) break;
    if (at == size) return std::nullopt;
    const char* character = text.data() + at;
    // GLib takes a NUL for the end of the text; here it is a character.
    gunichar value = bytes[at] == 0 ? 0 : g_utf8_get_char_validated(character, static_cast<gssize>(size - at));
    if (value > 0x10FFFF) return std::nullopt;  // GLib's (gunichar)-1 and -2: malformed or cut off
    const std::size_t length = static_cast<std::size_t>(g_utf8_next_char(character) - character);
    std::uint64_t taken = value > 0xFFFF ? 2 : 1;  // beyond the BMP, a surrogate pair
    if (taken > units) return std::nullopt;
    units -= taken;
    at += length;
  }
  return at;
}

int hex_quad(std::string_view text, std::size_t at) {
  if (text.size() - at < 4) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    int digit = g_ascii_xdigit_value(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// JSON.stringify writes a lone surrogate as an escape ("\udc00"), which
// has no UTF-8 form and which the JSON reader refuses. It becomes U+FFFD,
// as the platform turns such strings into UTF-8, so one stray half of a
// pair costs a character and not the call. Nothing when there is none.
// A backslash outside a string is not JSON either way, so the scan need not
// know where strings begin.
std::optional<std::string> without_lone_surrogates(std::string_view json) {
  std::optional<std::string> repaired;
  for (std::size_t at = json.find('\\'); at != std::string_view::npos; at = json.find('\\', at)) {
    if (at + 1 == json.size()) break;
    int unit = json[at + 1] == 'u' ? hex_quad(json, at + 2) : -1;
    if (unit < 0xD800 || unit > 0xDFFF) {
      at += 2;
      continue;
    }
    if (unit < 0xDC00 && json.substr(at + 6, 2) == "\\u") {
      int low = hex_quad(json, at + 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        at += 12;
        continue;
      }
    }
    if (!repaired) repaired.emplace(json);
    repaired->replace(at + 2, 4, "FFFD");
    at += 6;
  }
  return repaired;
}

// Puts the lifted strings back into `args`, checking that they fill the
// tail exactly and name no argument twice.
std::optional<std::string> restore_lifted(Json& args, const Json& lifted, std::string_view tail) {
  if (!lifted.is_array()) return "`lifted` must be an array";
  for (const Json& entry : lifted) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_number_unsigned())
      return "`lifted` entries must be [key, length]";
    const auto& key = entry[0].get_ref<const std::string&>();
    if (args.contains(key)) return "argument `" + key + "` is given twice";
    auto length = utf8_prefix(tail, entry[1].get<std::uint64_t>());
    if (!length) return "lifted text is shorter than announced or not UTF-8";
    args[key] = std::string(tail.substr(0, *length));
    tail.remove_prefix(*length);
  }
  if (!tail.empty()) return "lifted text is longer than announced";
  return std::nullopt;
}

}  // namespace

Result<CallMessage> parse_call_message(std::string_view text) {
  std::string_view tail;
  bool has_tail = false;
  if (auto end = text.find('\n'); end != std::string_view::npos) {
    tail = text.substr(end + 1);
    text = text.substr(0, end);
    has_tail = true;
  }
  auto repaired = without_lone_surrogates(text);
  if (repaired) text = *repaired;
  bool too_deep = false;
  Json message = Json::parse(
      text,
      [&too_deep](int depth, Json::parse_event_t event, Json&) {
        if (event != Json::parse_event_t::object_start && event != Json::parse_event_t::array_start) return true;
        if (depth >= deepest_nesting) too_deep = true;
        return !too_deep;
      },
      false);
  if (message.is_discarded()) return malformed("not JSON");
  if (too_deep) return malformed("nested too deeply");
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
    auto decoded = decode_base64(bytes->get_ref<const std::string&>());
    if (!decoded) return malformed("`bytes` must be a base64 string");
    call.payload = Bytes(decoded->begin(), decoded->end());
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
