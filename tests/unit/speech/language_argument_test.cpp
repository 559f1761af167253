/*
 * Checks how a language tag is cut to its primary part and which results pass as a language code.
 * The first table compares the cut text itself; the second passes each tag through
 * language_argument before is_language_code, so only the part that is left counts.
 */
#include "speech/language_argument.h"

#include <gtest/gtest.h>

#include "../case_name.h"

namespace {

struct Case {
  const char* tag;
  const char* expected;
};

class SpeechLanguageArgument : public testing::TestWithParam<Case> {};

// The cut falls at the first hyphen or underscore, whichever comes first, and letter case stays:
// `zh-Hant_TW` gives `zh`, `EN-GB` gives `EN`. A leading separator leaves an empty string.
TEST_P(SpeechLanguageArgument, KeepsThePrimaryLanguage) {
  EXPECT_EQ(dorvi::speech::language_argument(GetParam().tag), GetParam().expected) << GetParam().tag;
}

INSTANTIATE_TEST_SUITE_P(Table, SpeechLanguageArgument,
                         testing::Values(Case{"fa-IR", "fa"}, Case{"en_US", "en"}, Case{"fa", "fa"},
                                         Case{"EN-GB", "EN"}, Case{"zh-Hant_TW", "zh"}, Case{"en_US-x", "en"},
                                         Case{"", ""}, Case{"-IR", ""}, Case{"_US", ""}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return test_names::from_text(info.param.tag);
                         });

// A tag as the page sends it, and whether its primary part may reach spd-say.
struct CodeCase {
  const char* name;
  // A std::string, since the `nul` case has a zero byte inside, where a plain C string would end.
  std::string tag;
  bool accepted;
};

class SpeechLanguageCode : public testing::TestWithParam<CodeCase> {};

TEST_P(SpeechLanguageCode, OnlyAsciiLettersAndDigitsOfASaneLength) {
  const std::string language = dorvi::speech::language_argument(GetParam().tag);
  EXPECT_EQ(dorvi::speech::is_language_code(language), GetParam().accepted) << testing::PrintToString(language);
}

// The length limit lies between `abcdefgh`, eight letters and accepted, and `abcdefghi`, nine and
// refused. Empty is accepted, so `-IR` passes; `en-\r\nQUIT` passes because the cut leaves `en`.
INSTANTIATE_TEST_SUITE_P(
    Table, SpeechLanguageCode,
    testing::Values(CodeCase{"region", "fa-IR", true}, CodeCase{"capitals", "EN-GB", true},
                    CodeCase{"three_letters", "fil", true}, CodeCase{"digits", "419", true},
                    CodeCase{"eight_letters", "abcdefgh", true}, CodeCase{"empty", "", true},
                    CodeCase{"leading_separator", "-IR", true},
                    CodeCase{"protocol_injection", "en\r\nSET ALL RATE 100\r\nSET ALL PITCH 100", false},
                    CodeCase{"line_feed", "en\nQUIT", false}, CodeCase{"space", "en US", false},
                    CodeCase{"tab", "en\t", false}, CodeCase{"nul", std::string("en\0x", 4), false},
                    CodeCase{"dot", "en.UTF-8", false}, CodeCase{"nine_letters", "abcdefghi", false},
                    CodeCase{"non_ascii_letter", "\u00E9n", false},
                    CodeCase{"fullwidth_letters", "\uFF45\uFF4E", false},
                    CodeCase{"injection_after_separator_is_cut", "en-\r\nQUIT", true}),
    [](const testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

}  // namespace
