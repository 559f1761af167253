#include "speech/utf8.h"

#include <glib.h>

namespace dorvi::speech {
namespace {

// Bytes a sequence GLib refused takes up: all of them when its lead byte is
// followed by as many continuation bytes as it announces (an overlong form,
// a surrogate, a value past U+10FFFF), else only the lead byte.
std::size_t refused_length(std::string_view sequence) {
  const auto length = static_cast<std::size_t>(g_utf8_skip[static_cast<unsigned char>(sequence[0])]);
  if (length > 4 || length > sequence.size()) return 1;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(sequence[i]) & 0xC0) != 0x80) return 1;
  return length;
}

}  // namespace

char32_t read_scalar(std::string_view text, std::size_t& position) {
  const char* character = text.data() + position;
  // GLib takes a NUL for the end of the text; here it is a character.
  if (*character == '\0') {
    ++position;
    return 0;
  }
  gunichar value = g_utf8_get_char_validated(character, static_cast<gssize>(text.size() - position));
  if (value > 0x10FFFF) {  // GLib's (gunichar)-1 and -2: malformed or cut off
    position += refused_length(text.substr(position));
    return replacement_character;
  }
  position += static_cast<std::size_t>(g_utf8_next_char(character) - character);
  return value;
}

}  // namespace dorvi::speech
