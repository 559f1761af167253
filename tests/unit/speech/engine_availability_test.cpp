#include "speech/engine_availability.h"

#include "fake_engine.h"
#include "speech/speech_engine.h"

#include "../case_name.h"

namespace {

using dorvi::speech::engine_available;
using dorvi::speech::EngineAvailability;
using dorvi::speech::speech_engine_on_path;
using dorvi::speech::test::command_lines;
using dorvi::speech::test::CommandLine;
using dorvi::speech::test::FakeEngineTest;

struct ProbeCase {
  const char* which_ending;
  bool found;
};

class SpeechEngineProbe : public FakeEngineTest, public testing::WithParamInterface<ProbeCase> {};

TEST_P(SpeechEngineProbe, TrustsOnlyANormalZeroExitOfWhich) {
  install_which(GetParam().which_ending);
  EXPECT_EQ(speech_engine_on_path(), GetParam().found);
  EXPECT_EQ(command_lines(runs()), (std::vector<CommandLine>{{"which", "spd-say"}}));
}

INSTANTIATE_TEST_SUITE_P(WhichOutcomes, SpeechEngineProbe,
                         testing::Values(ProbeCase{"exit 0", true}, ProbeCase{"exit 1", false},
                                         ProbeCase{"exit 2", false}, ProbeCase{"kill -KILL $$", false}),
                         [](const testing::TestParamInfo<ProbeCase>& info) {
                           return test_names::from_text(info.param.which_ending);
                         });

using SpeechEngineAbsentProbe = FakeEngineTest;

TEST_F(SpeechEngineAbsentProbe, NoWhichMeansNoEngine) {
  install_spd_say();
  use_only_fake_folder_as_path();
  EXPECT_FALSE(speech_engine_on_path());
  EXPECT_TRUE(runs().empty());
}

class SpeechEngineAvailability : public FakeEngineTest, public testing::WithParamInterface<ProbeCase> {};

TEST_P(SpeechEngineAvailability, ProbesOnceAndRemembers) {
  install_which(GetParam().which_ending);
  EngineAvailability availability;
  EXPECT_EQ(engine_available(availability), GetParam().found);
  EXPECT_EQ(engine_available(availability), GetParam().found);
  EXPECT_EQ(runs().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(WhichOutcomes, SpeechEngineAvailability,
                         testing::Values(ProbeCase{"exit 0", true}, ProbeCase{"exit 1", false}),
                         [](const testing::TestParamInfo<ProbeCase>& info) {
                           return test_names::from_text(info.param.which_ending);
                         });

}  // namespace
