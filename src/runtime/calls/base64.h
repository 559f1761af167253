// Decoding of the base64 text in which pages send bytes: a call's raw body
// and, through the commands, the pieces of a download.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvi::runtime {

// Standard alphabet. Tab, LF, CR and space are skipped; the first "=" ends
// the data and whatever follows it is ignored; bits that do not make up a
// whole byte are dropped. nullopt when any other byte occurs.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace dorvi::runtime
