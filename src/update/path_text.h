// Paths as the page receives them: JSON strings must be UTF-8, while a
// Linux path is any sequence of bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/json.h"

namespace dorvi::update {

// `bytes` with each maximal ill-formed sequence replaced by U+FFFD, the
// practice Unicode recommends.
std::string valid_utf8(std::string_view bytes);

// The path as a JSON string.
runtime::Json path_json(const std::filesystem::path& path);

}  // namespace dorvi::update
