/*
 * Cuts a language tag down to its primary part and checks that part, working on single bytes
 * without any locale.
 */
#include "speech/language_argument.h"

#include <algorithm>

namespace dorvi::speech {

std::string language_argument(std::string_view tag) {
  // Without a separator the search gives npos, and substr then keeps the whole tag.
  return std::string(tag.substr(0, tag.find_first_of("-_")));
}

bool is_language_code(std::string_view language) {
  auto ascii_alphanumeric = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  return language.size() <= max_language_length && std::ranges::all_of(language, ascii_alphanumeric);
}

}  // namespace dorvi::speech
