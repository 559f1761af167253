// The one base64 decoder (download chunks, raw call bodies) against a plain
// byte-by-byte decoder of the same rules: any difference in result or in
// failure traps.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "runtime/calls/base64.h"

namespace {

// Deliberately naive: classify each byte with comparisons instead of a table.
std::optional<std::string> reference_decode(const std::uint8_t* data, std::size_t size) {
  std::string out;
  unsigned accumulator = 0;
  unsigned bits = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t c = data[i];
    unsigned value;
    if (c >= 'A' && c <= 'Z') {
      value = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      value = 26 + (c - 'a');
    } else if (c >= '0' && c <= '9') {
      value = 52 + (c - '0');
    } else if (c == '+') {
      value = 62;
    } else if (c == '/') {
      value = 63;
    } else if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
      continue;
    } else if (c == '=') {
      break;
    } else {
      return std::nullopt;
    }
    accumulator = ((accumulator << 6) | value) & 0xffffu;
    if (bits < 2) {
      bits += 6;
    } else {
      bits -= 2;
      out.push_back(static_cast<char>((accumulator >> bits) & 0xffu));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> decoded = dorvi::runtime::decode_base64(text);
  const std::optional<std::string> expected = reference_decode(data, size);
  FUZZ_CHECK(decoded.has_value() == expected.has_value());
  if (decoded) {
    FUZZ_CHECK(*decoded == *expected);
    // Four characters make at most three bytes, whatever surrounds them.
    FUZZ_CHECK(decoded->size() <= size / 4 * 3 + 2);
  }
  return 0;
}
