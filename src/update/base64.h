// Decoding of the base64 text in which the page sends download chunks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvi::update {

// Standard alphabet. Tab, LF, CR and space are skipped; the first "=" ends
// the data and whatever follows it is ignored; bits that do not make up a
// whole byte are dropped. nullopt when any other byte occurs.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace dorvi::update
