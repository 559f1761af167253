/*
 * Works on UTF-8 text through read_scalar, which moves the position past the scalar it reads; the
 * loops here rely on that to end.
 */
#include "speech/spoken_text.h"

#include <algorithm>

#include "speech/utf8.h"

namespace dorvi::speech {

std::string_view keep_first_scalars(std::string_view text, std::size_t count) {
  std::size_t position = 0;
  for (std::size_t kept = 0; kept < count && position < text.size(); ++kept) read_scalar(text, position);
  // The cut falls between scalars, never inside one, and the result points into the caller's text.
  return text.substr(0, position);
}

std::string speakable_text(std::string_view text) {
  std::string speakable(text);
  // One byte for one byte, so the length stays the same.
  std::ranges::replace(speakable, '\0', ' ');
  return speakable;
}

bool is_white_space(char32_t c) {
  switch (c) {
    case U' ':
    case U'\u0085':
    case U'\u00A0':
    case U'\u1680':
    case U'\u2028':
    case U'\u2029':
    case U'\u202F':
    case U'\u205F':
    case U'\u3000':
      return true;
    default:
      return (c >= U'\t' && c <= U'\r') || (c >= U'\u2000' && c <= U'\u200A');
  }
}

bool is_blank(std::string_view text) {
  std::size_t position = 0;
  while (position < text.size())
    if (!is_white_space(read_scalar(text, position))) return false;
  return true;
}

}  // namespace dorvi::speech
