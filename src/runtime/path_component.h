// The last component of a file name a page or a server suggests.
#pragma once

#include <string_view>

namespace dorvi::runtime {

// What follows the last "/" or "\": a name suggested from Windows may hold
// either.
inline std::string_view last_path_component(std::string_view path) {
  auto separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace dorvi::runtime
