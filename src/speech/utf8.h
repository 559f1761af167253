// Reading UTF-8 text one Unicode scalar value at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace dorvi::speech {

inline constexpr char32_t replacement_character = U'\uFFFD';

// The scalar value that starts at `position`, which is moved past it. A
// malformed byte reads as one U+FFFD, so every byte belongs to some character.
char32_t read_scalar(std::string_view text, std::size_t& position);

}  // namespace dorvi::speech
