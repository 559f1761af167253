// Preparing the page's text for the engine: how much of it is spoken and
// whether anything audible is left.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dorvi::speech {

// Longer texts are cut rather than refused, so a long selection still
// speaks its start.
inline constexpr std::size_t max_spoken_scalars = 400;

// The first `count` Unicode scalar values of UTF-8 `text`.
std::string_view keep_first_scalars(std::string_view text, std::size_t count);

// The text as spd-say can carry it: a NUL would end its argument there and
// silently drop the rest, so each becomes a space.
std::string speakable_text(std::string_view text);

// Whether `c` has the Unicode White_Space property.
bool is_white_space(char32_t c);

// Whether UTF-8 `text` is empty or white space only.
bool is_blank(std::string_view text);

}  // namespace dorvi::speech
