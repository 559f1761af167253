// What a window is created from: a plain record, so that configuration and
// start-up code can build one without touching the toolkit.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runtime/window/builtin_pages.h"

namespace dorvi::runtime {

// An absolute address the window loads as its top-level document.
struct ExternalUrl {
  std::string url;
  bool operator==(const ExternalUrl&) const = default;
};

// A path of the shell's own asset table, such as "index.html".
struct AppPage {
  std::string path;
  bool operator==(const AppPage&) const = default;
};

using WindowUrl = std::variant<ExternalUrl, AppPage>;

struct LogicalSize {
  int width = 0;
  int height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct WindowSettings {
  std::string label = "main";
  WindowUrl url = AppPage{"index.html"};
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  bool maximized = false;
  // Injected into the top frame at the start of every document, in order,
  // after the runtime's own page scripts.
  std::vector<std::string> init_scripts;
  // What the window's own pages say when the page cannot be shown.
  BuiltinPageTexts page_texts;
};

}  // namespace dorvi::runtime
