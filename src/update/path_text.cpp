#include "update/path_text.h"

namespace dorvi::update {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

struct SequenceShape {
  std::size_t length;  // 0 for a byte that cannot start a sequence
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
};

// The ranges of Unicode's table of well-formed UTF-8 byte sequences; the
// narrower second-byte ranges exclude overlong forms, surrogates and values
// above U+10FFFF.
SequenceShape shape_of(unsigned char lead) {
  if (lead < 0x80) return {1};
  if (lead >= 0xC2 && lead <= 0xDF) return {2};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0};
}

// How many bytes from `at` belong to the sequence begun there: its length
// when it is complete, else the well-formed start that is to be replaced.
std::size_t well_formed_prefix(std::string_view bytes, std::size_t at, const SequenceShape& shape) {
  std::size_t taken = 1;
  while (taken < shape.length && at + taken < bytes.size()) {
    auto c = static_cast<unsigned char>(bytes[at + taken]);
    bool fits = taken == 1 ? c >= shape.second_low && c <= shape.second_high : c >= 0x80 && c <= 0xBF;
    if (!fits) break;
    ++taken;
  }
  return taken;
}

}  // namespace

std::string valid_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    SequenceShape shape = shape_of(static_cast<unsigned char>(bytes[at]));
    std::size_t taken = shape.length == 0 ? 1 : well_formed_prefix(bytes, at, shape);
    if (taken == shape.length) {
      text.append(bytes.substr(at, taken));
    } else {
      text.append(replacement);
    }
    at += taken;
  }
  return text;
}

runtime::Json path_json(const std::filesystem::path& path) { return valid_utf8(path.native()); }

}  // namespace dorvi::update
