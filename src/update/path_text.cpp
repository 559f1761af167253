#include "update/path_text.h"

#include <glib.h>

#include <algorithm>

namespace dorvi::update {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// How many bytes at the start of `bytes`, where GLib found no character,
// one U+FFFD replaces: the longest start of a well-formed sequence, else
// one byte. Only a second byte has a range narrower than 0x80-0xBF, so a
// start of two bytes or more is well-formed when 0x80 bytes complete it.
std::size_t ill_formed_length(std::string_view bytes) {
  const auto sequence = static_cast<std::size_t>(g_utf8_skip[static_cast<unsigned char>(bytes[0])]);
  if (sequence > 4) return 1;
  for (std::size_t taken = std::min(sequence - 1, bytes.size()); taken >= 2; --taken) {
    char completed[4] = {'\x80', '\x80', '\x80', '\x80'};
    bytes.copy(completed, taken);
    if (g_utf8_validate_len(completed, sequence, nullptr)) return taken;
  }
  return 1;
}

}  // namespace

std::string valid_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const char* end = nullptr;
    g_utf8_validate_len(bytes.data(), bytes.size(), &end);
    const auto valid = static_cast<std::size_t>(end - bytes.data());
    text.append(bytes.substr(0, valid));
    bytes.remove_prefix(valid);
    if (bytes.empty()) break;
    // GLib stops at a NUL, which a path cannot hold but a byte string may.
    if (bytes[0] == '\0') {
      text.push_back('\0');
      bytes.remove_prefix(1);
      continue;
    }
    text.append(replacement);
    bytes.remove_prefix(ill_formed_length(bytes));
  }
  return text;
}

runtime::Json path_json(const std::filesystem::path& path) { return valid_utf8(path.native()); }

}  // namespace dorvi::update
