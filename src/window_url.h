// Which address the main window opens, decided from the panel URL.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "runtime/window/window_settings.h"

namespace dorvi {

struct InvalidPanelUrl {
  std::string reason;
};

// A panel URL whose first four bytes are exactly "http" is parsed as an
// absolute URL and loaded directly; anything else selects the built-in page.
std::variant<runtime::WindowUrl, InvalidPanelUrl> choose_window_url(std::string_view panel_url);

}  // namespace dorvi
