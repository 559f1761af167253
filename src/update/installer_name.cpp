#include "update/installer_name.h"

#include <array>
#include <utility>

#include "runtime/path_component.h"

namespace dorvi::update {
namespace {

constexpr std::size_t longest_name = 128;

bool is_allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_ignoring_case(std::string_view text, std::string_view lower_suffix) {
  if (text.size() < lower_suffix.size()) return false;
  std::string_view tail = text.substr(text.size() - lower_suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (ascii_lower(tail[i]) != lower_suffix[i]) return false;
  }
  return true;
}

std::string_view strip_dots(std::string_view name) {
  std::size_t first = name.find_first_not_of('.');
  if (first == std::string_view::npos) return {};
  return name.substr(first, name.find_last_not_of('.') - first + 1);
}

}  // namespace

std::optional<InstallerKind> installer_kind(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, InstallerKind>, 4> suffixes{{
      {".exe", InstallerKind::exe},
      {".msi", InstallerKind::msi},
      {".appimage", InstallerKind::appimage},
      {".deb", InstallerKind::deb},
  }};
  for (const auto& [suffix, kind] : suffixes) {
    if (ends_with_ignoring_case(file_name, suffix)) return kind;
  }
  return std::nullopt;
}

runtime::Result<InstallerName> clean_installer_name(std::string_view suggested) {
  std::string kept;
  for (char c : runtime::last_path_component(suggested)) {
    if (is_allowed(c)) kept.push_back(c);
  }
  std::string name(strip_dots(kept));
  if (name.empty() || name.size() > longest_name) return runtime::Error{"bad installer name"};
  auto kind = installer_kind(name);
  if (!kind) return runtime::Error{"unsupported installer kind"};
  return InstallerName{std::move(name), *kind};
}

}  // namespace dorvi::update
