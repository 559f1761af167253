// Readable, stable names for table cases whose input is itself the best
// name (an address): GoogleTest accepts only letters, digits and '_'.
#pragma once

#include <string>
#include <string_view>

namespace test_names {

// Letters and digits kept, anything else '_'; "empty" for the empty text.
inline std::string from_text(std::string_view text) {
  if (text.empty()) return "empty";
  std::string name;
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += plain ? static_cast<char>(c) : '_';
  }
  return name;
}

}  // namespace test_names
