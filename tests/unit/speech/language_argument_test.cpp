#include "speech/language_argument.h"

#include <gtest/gtest.h>

#include "../case_name.h"

namespace {

struct Case {
  const char* tag;
  const char* expected;
};

class SpeechLanguageArgument : public testing::TestWithParam<Case> {};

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

}  // namespace
