/*
 * Checks the conversion of a speech rate into the text of a whole number for the engine. In the
 * table the result is (rate - 1) * 100, rounded with halves away from zero and held within -90 to
 * 100: 1.5 gives 50, 0.245 gives -75.5 and so -76, and 0.05 gives -95 and so -90. NaN becomes 0.
 */
#include "speech/rate_argument.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "../case_name.h"

namespace {

struct Case {
  float rate;
  const char* expected;
};

class SpeechRateArgument : public testing::TestWithParam<Case> {};

TEST_P(SpeechRateArgument, MapsToEngineScale) {
  EXPECT_EQ(dorvi::speech::rate_argument(GetParam().rate), GetParam().expected) << GetParam().rate;
}

// "1_755", "minus_1", "nan", "minus_inf".
std::string rate_name(const testing::TestParamInfo<Case>& info) {
  // GoogleTest takes only letters, digits and underscores in a case name, so the minus sign and
  // the dot are replaced.
  std::ostringstream text;
  text << info.param.rate;
  std::string name;
  for (char c : text.str()) name += c == '-' ? std::string("minus_") : c == '.' ? std::string("_") : std::string(1, c);
  return name;
}

constexpr float infinity = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(Table, SpeechRateArgument,
                         testing::Values(Case{1.0f, "0"}, Case{0.5f, "-50"}, Case{1.5f, "50"},
                                         Case{2.0f, "100"}, Case{0.1f, "-90"}, Case{0.05f, "-90"},
                                         Case{0.0f, "-90"}, Case{-1.0f, "-90"}, Case{3.0f, "100"},
                                         // Halfway cases once scaled in float; double would give 75 and -75.
                                         Case{1.755f, "76"}, Case{0.245f, "-76"},
                                         Case{std::numeric_limits<float>::quiet_NaN(), "0"},
                                         Case{infinity, "100"}, Case{-infinity, "-90"}),
                         rate_name);

}  // namespace
