/*
 * Checks decode_base64 against a table of fixed cases and against a slow decoder written here, on
 * 5000 random texts. Both expect the same rules: tab, newline, carriage return and space are
 * skipped, the first "=" ends the text, and another character outside the alphabet rejects it.
 * Bits left over at the end that do not fill a byte are dropped.
 */
#include "runtime/calls/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace dorvi::runtime {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct DecodeCase {
  std::string text;
  std::optional<std::string> bytes;
};

TEST(Base64, DecodesTable) {
  using namespace std::string_literals;
  // "TWFuT" carries 30 bits, so it gives three bytes and loses six bits. Nothing after "=" is
  // looked at, not even junk, while a bad character before it rejects the text. The s suffix keeps
  // a zero byte inside the text instead of ending it there.
  const DecodeCase cases[] = {
      {"", ""},
      {"TWFuTWFu", "ManMan"},
      {"TWFuTWE", "ManMa"},
      {"TWFuTQ", "ManM"},
      {"TWFuT", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"+/+/", "\xFB\xFF\xBF"},
      {"AAAA", "\0\0\0"s},
      {" T\tW\nF\r u \n", "Man"},
      {"TW Fu\r\nTQ", "ManM"},
      {"TWFu=!!junk\x80", "Man"},
      {"TQ=-_", "M"},
      {"=~", ""},
      {"TW-u", std::nullopt},
      {"TW_u", std::nullopt},
      {"TWF-=", std::nullopt},
      {"TWF_==", std::nullopt},
      {"TW\0u"s, std::nullopt},
      {"TW\x80u", std::nullopt},
      {"TW\vFu", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(decode_base64(c.text), c.bytes);
  }
}

// Collects the six bits of every character as a string of bits and cuts it
// into bytes: slow, but plainly right.
std::optional<std::string> reference_decode(std::string_view text) {
  std::string bits;
  // Without "=", find returns npos and substr takes the whole text.
  for (char c : text.substr(0, text.find('='))) {
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
    std::size_t value = alphabet.find(c);
    if (value == std::string_view::npos) return std::nullopt;
    for (int bit = 5; bit >= 0; --bit) bits.push_back((value >> bit) & 1 ? '1' : '0');
  }
  std::string bytes;
  // "TQ" gives 010011 010000: the first eight bits, 01001101, are "M", and the last four are
  // dropped.
  for (std::size_t at = 0; at + 8 <= bits.size(); at += 8) {
    bytes.push_back(static_cast<char>(std::stoi(bits.substr(at, 8), nullptr, 2)));
  }
  return bytes;
}

TEST(Base64, AgreesWithReferenceDecoder) {
  // A fixed seed, so that a failing round can be repeated.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> length(0, 120);
  std::uniform_int_distribution<int> draw(0, 999);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
  constexpr std::string_view whitespace = "\t\n\r ";
  std::size_t rejected = 0;
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (int i = length(random); i > 0; --i) {
      int kind = draw(random);
      // Out of 1000 draws about 900 are letters, 60 whitespace, 25 "=" and 15 any byte, rare
      // enough that many texts still decode.
      if (kind < 900) {
        text.push_back(alphabet[letter(random)]);
      } else if (kind < 960) {
        text.push_back(whitespace[kind % whitespace.size()]);
      } else if (kind < 985) {
        text.push_back('=');
      } else {
        text.push_back(static_cast<char>(any_byte(random)));
      }
    }
    auto expected = reference_decode(text);
    if (!expected) ++rejected;
    ASSERT_EQ(decode_base64(text), expected) << testing::PrintToString(text);
  }
  // Both outcomes must have been exercised for the comparison to mean much.
  EXPECT_GT(rejected, 100u);
  EXPECT_LT(rejected, 4900u);
}

}  // namespace
}  // namespace dorvi::runtime
