// Readable, stable names for table cases, made of what GoogleTest accepts
// in a name: letters, digits and '_'.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace test_names {

inline bool plain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// For inputs that read well with their punctuation blurred (addresses):
// letters and digits kept, anything else '_'; "empty" for the empty text.
inline std::string from_text(std::string_view text) {
  if (text.empty()) return "empty";
  std::string name;
  for (unsigned char c : text) name += plain(c) ? static_cast<char>(c) : '_';
  return name;
}

// For texts whose every character matters (white space, scripts): letters
// and digits kept, any other character spelled as U+XXXX would be ("U200B"),
// a byte that starts no UTF-8 character as "xFF"; "empty" for the empty
// text. Names longer than max_length are cut there.
inline std::string spelled(std::string_view text, std::size_t max_length = 40) {
  if (text.empty()) return "empty";
  std::string name;
  char code[16];
  for (std::size_t i = 0; i < text.size() && name.size() < max_length;) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 1 && plain(c)) {
      name += static_cast<char>(c);
      ++i;
      continue;
    }
    bool whole = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      std::snprintf(code, sizeof code, "x%02X", c);
      ++i;
    } else {
      unsigned scalar = length == 1 ? c : c & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) scalar = scalar << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      std::snprintf(code, sizeof code, "U%04X", scalar);
      i += length;
    }
    name += code;
  }
  return name.substr(0, max_length);
}

}  // namespace test_names
