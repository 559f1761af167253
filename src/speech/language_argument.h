// The language tag the page sends, as spd-say's -l value.
#pragma once

#include <string>
#include <string_view>

namespace dorvi::speech {

// The primary language: everything before the first '-' or '_', case kept.
// "fa-IR" gives "fa"; a tag that starts with a separator gives "".
std::string language_argument(std::string_view tag);

}  // namespace dorvi::speech
