/*
 * Checks the cut of a text to its first characters and the test for text that is blank. Both work
 * on whole UTF-8 characters rather than bytes, so the inputs mix characters of one to four bytes
 * with malformed ones; the cut is tried at the limit the speech code itself defines.
 */
#include "speech/spoken_text.h"

#include <gtest/gtest.h>

#include <string>

#include "../case_name.h"

namespace {

using dorvi::speech::is_blank;
using dorvi::speech::keep_first_scalars;
using dorvi::speech::max_spoken_scalars;

std::string repeated(const std::string& unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

struct CutCase {
  const char* unit;  // one character, or one malformed byte
  std::size_t times;
  std::size_t kept;
};

class SpeechTextCut : public testing::TestWithParam<CutCase> {};

TEST_P(SpeechTextCut, KeepsWholeCharactersUpToTheLimit) {
  const std::string text = repeated(GetParam().unit, GetParam().times);
  EXPECT_EQ(keep_first_scalars(text, max_spoken_scalars), repeated(GetParam().unit, GetParam().kept));
}

// 500 units of one, two, three or four bytes all come down to 400, which is 400 to 1600 bytes;
// each stray `\xFF` counts as one character. Texts at or under the limit come back unchanged.
INSTANTIATE_TEST_SUITE_P(Table, SpeechTextCut,
                         testing::Values(CutCase{"a", 500, 400}, CutCase{"\u00E9", 500, 400},
                                         CutCase{"\u20AC", 500, 400}, CutCase{"\U0001F600", 500, 400},
                                         CutCase{"a", 400, 400}, CutCase{"\u06CC", 12, 12},
                                         CutCase{"a", 0, 0}, CutCase{"\xFF", 500, 400}),
                         [](const testing::TestParamInfo<CutCase>& info) {
                           return test_names::spelled(info.param.unit) + "_times_" + std::to_string(info.param.times);
                         });

// 399 letters and one emoji make 400 characters in 403 bytes; the cut must keep all four bytes of
// the last one and nothing after it.
TEST(SpeechTextCut, StopsAfterAFourByteCharacterAtTheLimit) {
  const std::string kept = repeated("a", 399) + "\U0001F600";
  EXPECT_EQ(keep_first_scalars(kept + "\u00E9b", max_spoken_scalars), kept);
}

class SpeechBlankText : public testing::TestWithParam<const char*> {};

TEST_P(SpeechBlankText, EveryWhiteSpaceCharacterIsBlank) {
  EXPECT_TRUE(is_blank(GetParam()));
  EXPECT_TRUE(is_blank(std::string(" ") + GetParam() + "\u3000" + GetParam()));
}

INSTANTIATE_TEST_SUITE_P(WhiteSpaceProperty, SpeechBlankText,
                         testing::Values("", "\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00A0", "\u1680",
                                         "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                         "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F",
                                         "\u205F", "\u3000"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return test_names::spelled(info.param);
                         });

TEST(SpeechBlankText, OtherCharactersAreNotBlank) {
  // Zero-width characters and controls such as `\x1C` lack the Unicode White_Space property, so
  // they do not count as blank.
  for (const std::string text : {"\u200C", "\u200B", "\uFEFF", "a", "Z", "\u06CC", "\u180E", "\b", "\x0E",
                                 "\x1C", "\x1F", "\U0001F600", "  a  ",
                                 // Malformed UTF-8: a cut-off sequence and an overlong space.
                                 "\xC2", "\xC0\xA0"})
    EXPECT_FALSE(is_blank(text)) << testing::PrintToString(text);
  // Built with an explicit length so that the zero byte between the spaces is kept; that byte
  // alone makes the text not blank.
  EXPECT_FALSE(is_blank(std::string(" \0 ", 3)));
}

}  // namespace
