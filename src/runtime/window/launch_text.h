// What the window tells the user about an address it could not open. An
// address is the page's to choose and may be megabytes long, so a notice
// shows only its start.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dorvi::runtime {

inline constexpr std::size_t shown_address_chars = 200;

// The first `max_chars` characters of `text`, with an ellipsis when cut;
// cut between characters, and valid UTF-8 whatever `text` holds.
std::string text_excerpt(std::string_view text, std::size_t max_chars = shown_address_chars);

std::string launch_failed_text(std::string_view address, std::string_view reason);

}  // namespace dorvi::runtime
