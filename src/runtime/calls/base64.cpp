#include "runtime/calls/base64.h"

#include <array>
#include <cstdint>

namespace dorvi::runtime {
namespace {

// Table entries besides the 6-bit values 0-63.
constexpr std::uint8_t skip = 64;
constexpr std::uint8_t end = 65;
constexpr std::uint8_t invalid = 66;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(invalid);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  for (unsigned char c : {'\t', '\n', '\r', ' '}) table[c] = skip;
  table['='] = end;
  return table;
}

constexpr std::array<std::uint8_t, 256> table = make_table();

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  // Chunks are large (about a megabyte): allocate once, with room for the
  // most that `text` can hold, and write through a pointer.
  std::string bytes((text.size() / 4) * 3 + 3, '\0');
  char* out = bytes.data();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t at = 0;
  std::uint16_t accumulator = 0;
  unsigned bits = 0;
  while (true) {
    // Whole groups of four alphabet characters, three bytes at a time: what
    // a page's chunk is made of, bar its end. Anything else (whitespace,
    // "=", a bad byte) goes one character at a time below.
    while (bits == 0 && size - at >= 4) {
      std::uint32_t a = table[in[at]], b = table[in[at + 1]], c = table[in[at + 2]], d = table[in[at + 3]];
      if ((a | b | c | d) >= skip) break;
      std::uint32_t group = a << 18 | b << 12 | c << 6 | d;
      out[0] = static_cast<char>(group >> 16);
      out[1] = static_cast<char>(group >> 8);
      out[2] = static_cast<char>(group);
      out += 3;
      at += 4;
    }
    if (at == size) break;
    std::uint8_t value = table[in[at++]];
    if (value < skip) {
      accumulator = static_cast<std::uint16_t>((accumulator << 6) | value);
      if (bits < 2) {
        bits += 6;
      } else {
        bits -= 2;
        *out++ = static_cast<char>(accumulator >> bits);
      }
    } else if (value == end) {
      break;
    } else if (value == invalid) {
      return std::nullopt;
    }
  }
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
  return bytes;
}

}  // namespace dorvi::runtime
