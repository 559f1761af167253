#include "speech/utf8.h"

namespace dorvi::speech {
namespace {

struct LeadByte {
  std::size_t length;  // bytes in the whole sequence; 0 when not a lead byte
  char32_t bits;
};

LeadByte read_lead_byte(unsigned char byte) {
  if (byte < 0x80) return {1, byte};
  if ((byte & 0xE0) == 0xC0) return {2, byte & 0x1Fu};
  if ((byte & 0xF0) == 0xE0) return {3, byte & 0x0Fu};
  if ((byte & 0xF8) == 0xF0) return {4, byte & 0x07u};
  return {0, 0};
}

bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The smallest value each length may encode; anything below is overlong.
constexpr char32_t smallest_scalar[] = {0, 0, 0x80, 0x800, 0x10000};

}  // namespace

char32_t read_scalar(std::string_view text, std::size_t& position) {
  const LeadByte lead = read_lead_byte(static_cast<unsigned char>(text[position]));
  if (lead.length == 0 || text.size() - position < lead.length) {
    ++position;
    return replacement_character;
  }
  char32_t value = lead.bits;
  for (std::size_t i = 1; i < lead.length; ++i) {
    const auto byte = static_cast<unsigned char>(text[position + i]);
    if (!is_continuation_byte(byte)) {
      ++position;
      return replacement_character;
    }
    value = (value << 6) | (byte & 0x3Fu);
  }
  position += lead.length;
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (value < smallest_scalar[lead.length] || value > 0x10FFFF || surrogate) return replacement_character;
  return value;
}

}  // namespace dorvi::speech
