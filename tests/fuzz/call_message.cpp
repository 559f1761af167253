// A posted call message, from any text a page or a frame can post, through
// parsing and through delivery under the shell's real access policy.
//
// Parsing: never crashes; on success the command, secret and URL are those
// of the JSON header, lifted strings are well-formed UTF-8 of the announced
// length and fill the text after the header exactly; a plain well-formed
// message is accepted.
// Delivery: every message gets exactly one answer, and a call reaches the
// route only with the right secret and from trusted pages.
//
// The first byte picks the web view's current page and how the route
// behaves; the rest is the message.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builtin_config.h"
#include "check.h"
#include "reference_url.h"
#include "runtime/calls/call_delivery.h"
#include "runtime/calls/call_message.h"

namespace {

using dorvi::runtime::Bytes;
using dorvi::runtime::Call;
using dorvi::runtime::CallMessage;
using dorvi::runtime::CommandResult;
using dorvi::runtime::Json;

constexpr std::string_view secret = "0123456789abcdef0123456789abcdef";

constexpr std::string_view current_urls[] = {
    "https://panel.dorvi.io/app/videoedit?standalone=1",
    "https://editor.dorvi.io/x",
    "dorvi://localhost/index.html",
    "https://foreign.example/",
};

bool has_prefix(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The length in UTF-16 code units of strict UTF-8 text (no overlong forms,
// no surrogates, nothing past U+10FFFF); nothing for any other text.
std::optional<std::uint64_t> utf16_length(std::string_view text) {
  std::uint64_t units = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    std::uint32_t code;
    std::size_t length;
    if (lead < 0x80) {
      code = lead, length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      code = lead & 0x1F, length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      code = lead & 0x0F, length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      code = lead & 0x07, length = 4;
    } else {
      return std::nullopt;
    }
    if (text.size() - i < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    units += code >= 0x10000 ? 2 : 1;
    i += length;
  }
  return units;
}

bool trusted_page(std::string_view url) { return fuzz::is_trusted_remote(url) || fuzz::is_own_page(url); }

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Padded base64 in groups of four; nothing for any other text.
std::optional<Bytes> canonical_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  Bytes out;
  for (std::size_t group = 0; group < text.size(); group += 4) {
    const bool last = group + 4 == text.size();
    int v[4];
    int padding = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text[group + i];
      if (c == '=' && last && i >= 2) {
        ++padding;
        v[i] = 0;
        continue;
      }
      if (padding > 0) return std::nullopt;  // a letter after "="
      v[i] = base64_value(c);
      if (v[i] < 0) return std::nullopt;
    }
    const std::uint32_t triple = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<std::uint8_t>(triple >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(triple >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(triple));
  }
  return out;
}

const Json* member(const Json& object, const std::string& key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

bool string_member(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value && value->is_string();
}

// The header as the page means it: inside JSON strings, an escaped
// surrogate that is not one half of an escaped pair reads as U+FFFD. Read
// escape by escape, string by string.
std::string with_lone_surrogates_replaced(std::string_view text) {
  auto unit_at = [&](std::size_t at) -> long {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    long unit = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
      const int digit = fuzz::hex_value(text[k]);
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    return unit;
  };
  auto is_high = [](long unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
  auto is_low = [](long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
  std::string out;
  bool in_string = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!in_string || c != '\\') {
      if (c == '"') in_string = !in_string;
      out.push_back(c);
      ++i;
      continue;
    }
    const long unit = unit_at(i);
    if (is_high(unit) && is_low(unit_at(i + 6))) {
      out.append(text.substr(i, 12));
      i += 12;
    } else if (is_high(unit) || is_low(unit)) {
      out.append("\\uFFFD");
      i += 6;
    } else {
      out.append(text.substr(i, std::min<std::size_t>(2, text.size() - i)));
      i += 2;
    }
  }
  return out;
}

void check_parse(std::string_view message) {
  auto parsed = dorvi::runtime::parse_call_message(message);

  // The header and the lifted tail, split by hand.
  const std::size_t newline = message.find('\n');
  const bool has_tail = newline != std::string_view::npos;
  const std::string_view header_text = has_tail ? message.substr(0, newline) : message;
  const std::string_view tail = has_tail ? message.substr(newline + 1) : std::string_view();
  const Json header = Json::parse(with_lone_surrogates_replaced(header_text), nullptr, false);

  if (!parsed) {
    FUZZ_CHECK(has_prefix(parsed.error(), "invalid call message: "));
    // A message of the plain shape is never refused.
    const bool plain = !header.is_discarded() && string_member(header, "secret") && string_member(header, "url") &&
                       string_member(header, "command") && !has_tail && !member(header, "lifted") &&
                       ((member(header, "args") && member(header, "args")->is_object() && !member(header, "bytes")) ||
                        (!member(header, "args") && string_member(header, "bytes") &&
                         canonical_base64(member(header, "bytes")->get_ref<const std::string&>())));
    FUZZ_CHECK(!plain);
    return;
  }

  const CallMessage& call = parsed.value();
  FUZZ_CHECK(!header.is_discarded() && header.is_object());
  FUZZ_CHECK(string_member(header, "secret") && call.secret == member(header, "secret")->get_ref<const std::string&>());
  FUZZ_CHECK(string_member(header, "url") && call.document_url == member(header, "url")->get_ref<const std::string&>());
  FUZZ_CHECK(string_member(header, "command") &&
             call.command == member(header, "command")->get_ref<const std::string&>());
  const Json* args = member(header, "args");
  const Json* bytes = member(header, "bytes");
  const Json* lifted = member(header, "lifted");
  FUZZ_CHECK((args == nullptr) != (bytes == nullptr));
  FUZZ_CHECK(has_tail == (lifted != nullptr));

  if (bytes) {
    FUZZ_CHECK(!has_tail && bytes->is_string());
    FUZZ_CHECK(std::holds_alternative<Bytes>(call.payload));
    const std::string& text = bytes->get_ref<const std::string&>();
    // Up to the first "=", only the alphabet and the white space it may be wrapped with.
    for (char c : text.substr(0, text.find('=')))
      FUZZ_CHECK(base64_value(c) >= 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ');
    if (auto expected = canonical_base64(text)) FUZZ_CHECK(std::get<Bytes>(call.payload) == *expected);
    return;
  }

  FUZZ_CHECK(args->is_object() && std::holds_alternative<Json>(call.payload));
  const Json& payload = std::get<Json>(call.payload);
  FUZZ_CHECK(payload.is_object());
  // The page's own arguments come through untouched.
  for (const auto& item : args->items()) {
    const Json* delivered = member(payload, item.key());
    FUZZ_CHECK(delivered && *delivered == item.value());
  }
  if (!has_tail) {
    FUZZ_CHECK(payload.size() == args->size());
    return;
  }
  // The lifted strings, in the announced order, make up the tail exactly.
  FUZZ_CHECK(lifted->is_array());
  std::string joined;
  for (const Json& entry : *lifted) {
    FUZZ_CHECK(entry.is_array() && entry.size() == 2 && entry[0].is_string());
    const std::string& key = entry[0].get_ref<const std::string&>();
    FUZZ_CHECK(!member(*args, key));
    const Json* value = member(payload, key);
    FUZZ_CHECK(value && value->is_string());
    const std::string& text = value->get_ref<const std::string&>();
    // The page counts the length in UTF-16 code units; for ASCII that is bytes.
    const auto units = utf16_length(text);
    FUZZ_CHECK(units.has_value());
    FUZZ_CHECK(entry[1].is_number_unsigned() && entry[1].get<std::uint64_t>() == *units);
    joined += text;
  }
  FUZZ_CHECK(joined == tail);
  FUZZ_CHECK(payload.size() == args->size() + lifted->size());
}

void check_delivery(std::uint8_t control, std::string_view message) {
  static const auto config = dorvi::builtin_config();
  const std::string_view current_url = current_urls[(control >> 2) & 3];
  const int route_mode = control & 3;

  std::vector<std::string> answers;
  std::vector<std::string> routed;
  dorvi::runtime::DeliveryContext context{config.access.policy, secret, "main", "main", current_url,
                                          [&](Call& call) {
                                            routed.push_back(call.command);
                                            FUZZ_CHECK(call.page_url == current_url);
                                            // Each way a handler can treat a call.
                                            switch (route_mode) {
                                              case 0: call.responder.respond(Json("done")); return true;
                                              case 1: return true;  // dropped: the responder answers
                                              case 2: return false;
                                              default: call.responder.respond(Json("done")); return false;
                                            }
                                          }};
  dorvi::runtime::deliver_call(context, message, [&](const CommandResult& result) {
    answers.push_back(result.ok() ? "value" : result.error());
  });

  FUZZ_CHECK(answers.size() == 1);
  FUZZ_CHECK(routed.size() <= 1);
  auto parsed = dorvi::runtime::parse_call_message(message);
  if (!parsed) {
    FUZZ_CHECK(routed.empty() && answers[0] == parsed.error());
    return;
  }
  const CallMessage& call = parsed.value();
  if (call.secret != secret) {
    FUZZ_CHECK(routed.empty());
    FUZZ_CHECK(answers[0] == "Command " + call.command + " not allowed by ACL");
    return;
  }
  if (!routed.empty()) {
    FUZZ_CHECK(routed[0] == call.command);
    FUZZ_CHECK(trusted_page(call.document_url) && trusted_page(current_url));
    FUZZ_CHECK(config.access.policy.allowed.count(call.command) == 1);
    if (route_mode == 1) FUZZ_CHECK(answers[0] == "Command " + call.command + " was not answered");
    if (route_mode == 2) FUZZ_CHECK(answers[0] == "Command " + call.command + " not found");
  } else {
    FUZZ_CHECK(answers[0] == "Command " + call.command + " not allowed by ACL");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view message(reinterpret_cast<const char*>(data + 1), size - 1);
  check_parse(message);
  check_delivery(data[0], message);
  return 0;
}
