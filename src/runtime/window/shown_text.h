// Pieces of the sentences the window shows a person, in the user's
// language: embedded parts isolated from the sentence's direction, and
// numbers in the digits the locale writes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <glib.h>

namespace dorvi::runtime {

// `text` between U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL
// ISOLATE: a Latin file name, a host or a system's reason keeps its own
// order inside a right-to-left sentence, and leaves the sentence's alone.
std::string isolated(std::string_view text);

// The ten digits a locale writes, 0 to 9.
using Digits = std::array<std::string, 10>;

// The digits of the current LC_CTYPE locale (its outdigits: Persian ones
// in fa_IR).
Digits locale_digits();

// `text` with each ASCII digit written as `digits` has it.
std::string with_digits(std::string_view text, const Digits& digits);

// A whole number and a size (as the desktop writes sizes), in `digits`.
std::string number_text(std::uint64_t number, const Digits& digits);
std::string size_text(std::uint64_t bytes, const Digits& digits);

// printf into a std::string; `format` is usually a translated one.
std::string formatted(const char* format, ...) G_GNUC_PRINTF(1, 2);

}  // namespace dorvi::runtime
