// The language tag the page sends, as spd-say's -l value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dorvi::speech {

// The primary language: everything before the first '-' or '_', case kept.
// "fa-IR" gives "fa"; a tag that starts with a separator gives "".
std::string language_argument(std::string_view tag);

// Longest primary language subtag a language tag may have.
inline constexpr std::size_t max_language_length = 8;

// Whether `language` may be handed to spd-say: it goes unescaped into a
// line of the speech service's protocol, shared by every client of the
// service, so only ASCII letters and digits are let through. Empty passes:
// it asks for no particular language.
bool is_language_code(std::string_view language);

}  // namespace dorvi::speech
