/*
 * Runs byte strings through read_scalar until they are used up and compares the scalars that come
 * out with a table of well-formed, malformed and cut-off input.
 */
#include "speech/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dorvi::speech::read_scalar;

constexpr char32_t bad = dorvi::speech::replacement_character;

// read_scalar moves position past what it has read, so the loop ends only because each call takes
// at least one byte.
std::u32string scalars_of(std::string_view text) {
  std::u32string scalars;
  std::size_t position = 0;
  while (position < text.size()) scalars.push_back(read_scalar(text, position));
  return scalars;
}

struct ScalarCase {
  const char* name;
  std::string text;
  std::u32string scalars;
};

// Makes gtest show a failing case by its name instead of dumping the raw bytes of the struct.
void PrintTo(const ScalarCase& c, std::ostream* out) { *out << c.name; }

class SpeechScalars : public testing::TestWithParam<ScalarCase> {};

// What the speech limit counts: a sequence of the right shape whose value is
// no scalar (overlong, a surrogate, past U+10FFFF) is one U+FFFD, as is each
// byte of anything else malformed.
TEST_P(SpeechScalars, ReadAsTheLimitCountsThem) { EXPECT_EQ(scalars_of(GetParam().text), GetParam().scalars); }

using namespace std::string_literals;

// The s suffix keeps the bytes after an embedded NUL, where a plain literal would be cut short.
// "\xE2\x82" "a" is split because the letter a would otherwise be read as another hex digit of the
// escape.
INSTANTIATE_TEST_SUITE_P(
    Table, SpeechScalars,
    testing::Values(ScalarCase{"nul", "a\0b"s, U"a\0b"s},
                    ScalarCase{"two_three_four_bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"\u00E9\u20AC\U0001F600"},
                    ScalarCase{"largest", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
                    ScalarCase{"overlong_two_bytes", "\xC0\xAF", {bad}},
                    ScalarCase{"overlong_three_bytes", "\xE0\x80\xAF", {bad}},
                    ScalarCase{"surrogate", "\xED\xA0\x80", {bad}},
                    ScalarCase{"past_the_last", "\xF4\x90\x80\x80", {bad}},
                    ScalarCase{"five_bytes", "\xF8\x88\x80\x80\x80", {bad, bad, bad, bad, bad}},
                    ScalarCase{"cut_off_inside", "\xE2\x82" "a", {bad, bad, U'a'}},
                    ScalarCase{"cut_off_at_the_end", "a\xF0\x9F\x98", {U'a', bad, bad, bad}},
                    ScalarCase{"lone_continuation", "\x80", {bad}},
                    ScalarCase{"nul_for_a_continuation", "\xC3\0"s, {bad, U'\0'}}),
    [](const testing::TestParamInfo<ScalarCase>& info) { return std::string(info.param.name); });

}  // namespace
