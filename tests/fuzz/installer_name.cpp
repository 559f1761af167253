// The stored name of a downloaded installer, from any name a page suggests:
// what comes out must be a safe file name of a kind we can start, and a name
// that is already clean must come out unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "update/installer_name.h"

namespace {

using dorvi::update::InstallerKind;

bool in_alphabet(unsigned char c) {
  static constexpr std::string_view allowed =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";
  return c != '\0' && allowed.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string lowered(std::string_view text) {
  std::string out;
  for (unsigned char c : text) out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The kind a lower-case name announces, by its longest matching suffix.
const char* kind_name(std::string_view lower) {
  if (ends_with(lower, ".appimage")) return "appimage";
  if (ends_with(lower, ".exe")) return "exe";
  if (ends_with(lower, ".msi")) return "msi";
  if (ends_with(lower, ".deb")) return "deb";
  return nullptr;
}

const char* kind_name(InstallerKind kind) {
  switch (kind) {
    case InstallerKind::exe: return "exe";
    case InstallerKind::msi: return "msi";
    case InstallerKind::appimage: return "appimage";
    case InstallerKind::deb: return "deb";
  }
  return "?";
}

// What follows the last separator, walking forward.
std::string_view after_last_separator(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '/' || text[i] == '\\') start = i + 1;
  return text.substr(start);
}

bool is_subsequence(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (char c : whole)
    if (at < part.size() && part[at] == c) ++at;
  return at == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view suggested(reinterpret_cast<const char*>(data), size);
  auto cleaned = dorvi::update::clean_installer_name(suggested);
  const std::string_view last = after_last_separator(suggested);

  if (cleaned) {
    const std::string& name = cleaned->name;
    FUZZ_CHECK(!name.empty() && name.size() <= 128);
    for (unsigned char c : name) FUZZ_CHECK(in_alphabet(c));
    FUZZ_CHECK(name.find('/') == std::string::npos && name.find('\\') == std::string::npos);
    FUZZ_CHECK(name.front() != '.' && name.back() != '.');
    const char* announced = kind_name(lowered(name));
    FUZZ_CHECK(announced != nullptr);
    FUZZ_CHECK(std::string_view(announced) == kind_name(cleaned->kind));
    // Only bytes of the last path component survive, in their order.
    FUZZ_CHECK(is_subsequence(name, last));
  } else {
    FUZZ_CHECK(cleaned.error() == "bad installer name" || cleaned.error() == "unsupported installer kind");
  }

  // A last component that needs no cleaning is kept as it is.
  bool already_clean = !last.empty() && last.size() <= 128 && last.front() != '.' && last.back() != '.';
  for (unsigned char c : last) already_clean = already_clean && in_alphabet(c);
  if (already_clean) {
    if (kind_name(lowered(last))) {
      FUZZ_CHECK(cleaned && cleaned->name == last);
    } else {
      FUZZ_CHECK(!cleaned && cleaned.error() == "unsupported installer kind");
    }
  }
  return 0;
}
