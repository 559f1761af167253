/*
 * Checks how the search for `spd-say` turns the end of a `which` process into yes, no or an error,
 * and how an EngineAvailability keeps that answer for later callers. A test sets up the fake
 * programs first, then starts the call and lets answer_of run the main loop until the reply comes.
 * The fakes log their runs, so a test can count processes as well as read answers. Callers share a
 * probe only through the same EngineAvailability, so each test that needs one makes its own.
 */
#include "speech/engine_availability.h"

#include "fake_engine.h"
#include "speech/speech_engine.h"

#include "../case_name.h"

namespace {

using dorvi::runtime::CommandResult;
using dorvi::runtime::Json;
using dorvi::runtime::Result;
using dorvi::speech::engine_available;
using dorvi::speech::engine_time_limit;
using dorvi::speech::EngineAvailability;
using dorvi::speech::find_speech_engine;
using dorvi::speech::Reply;
using dorvi::speech::test::answer_of;
using dorvi::speech::test::command_lines;
using dorvi::speech::test::CommandLine;
using dorvi::speech::test::FakeEngineTest;
using dorvi::speech::test::hang_limit;
using std::chrono::milliseconds;

// The probe's boolean as a command result, so answer_of can wait for it.
std::function<void(Reply)> probe(milliseconds limit = engine_time_limit) {
  return [limit](const Reply& reply) {
    // The reply is copied into the callback because answer_of hands over a temporary that is gone
    // once the command returns, while the answer may come later, from the main loop.
    find_speech_engine(limit, [reply](Result<bool> found) {
      reply(found ? CommandResult(Json(*found)) : CommandResult(dorvi::runtime::Error{found.error()}));
    });
  };
}

void ask(EngineAvailability& availability, const Reply& reply, milliseconds limit = engine_time_limit) {
  engine_available(availability, limit, [reply](Result<bool> available) {
    reply(available ? CommandResult(Json(*available)) : CommandResult(dorvi::runtime::Error{available.error()}));
  });
}

struct ProbeCase {
  const char* which_ending;
  bool found;
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.which_ending; }

class SpeechEngineProbe : public FakeEngineTest, public testing::WithParamInterface<ProbeCase> {};

TEST_P(SpeechEngineProbe, TrustsOnlyANormalZeroExitOfWhich) {
  install_which(GetParam().which_ending);
  auto found = answer_of(probe());
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(*found, GetParam().found);
  EXPECT_EQ(command_lines(runs()), (std::vector<CommandLine>{{"which", "spd-say"}}));
}

// `kill -KILL $$` makes the script kill itself after logging, so it ends by a signal with no exit
// code; that counts as not found, not as an error.
INSTANTIATE_TEST_SUITE_P(WhichOutcomes, SpeechEngineProbe,
                         testing::Values(ProbeCase{"exit 0", true}, ProbeCase{"exit 1", false},
                                         ProbeCase{"exit 2", false}, ProbeCase{"kill -KILL $$", false}),
                         [](const testing::TestParamInfo<ProbeCase>& info) {
                           return test_names::from_text(info.param.which_ending);
                         });

using SpeechEngineAbsentProbe = FakeEngineTest;

TEST_F(SpeechEngineAbsentProbe, NoWhichMeansNoEngine) {
  install_spd_say();
  // With no fake `which` installed, a real one must be out of reach too. The fake `spd-say` shows
  // that its mere presence does not make the answer true.
  use_only_fake_folder_as_path();
  auto found = answer_of(probe());
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(*found, false);
  EXPECT_TRUE(runs().empty());
}

TEST_F(SpeechEngineAbsentProbe, WhichThatHangsIsKilledAndReported) {
  // `exec` puts sleep in the script's own process, so killing that process leaves no sleeping
  // child behind.
  install_which("exec sleep 60");
  auto found = answer_of(probe(hang_limit));
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), "speech engine not answering: `which spd-say` was stopped after " +
                               std::to_string(hang_limit.count()) + " ms");
  // TearDown checks that the killed `which` was reaped.
}

class SpeechEngineAvailability : public FakeEngineTest, public testing::WithParamInterface<ProbeCase> {};

TEST_P(SpeechEngineAvailability, ProbesOnceAndRemembers) {
  install_which(GetParam().which_ending);
  EngineAvailability availability;
  EXPECT_EQ(*answer_of([&](const Reply& reply) { ask(availability, reply); }), GetParam().found);
  // A false is remembered just as a true is: the second call must not start another `which`.
  EXPECT_EQ(*answer_of([&](const Reply& reply) { ask(availability, reply); }), GetParam().found);
  EXPECT_EQ(runs().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(WhichOutcomes, SpeechEngineAvailability,
                         testing::Values(ProbeCase{"exit 0", true}, ProbeCase{"exit 1", false}),
                         [](const testing::TestParamInfo<ProbeCase>& info) {
                           return test_names::from_text(info.param.which_ending);
                         });

using SpeechEngineAvailabilityInFlight = FakeEngineTest;

TEST_F(SpeechEngineAvailabilityInFlight, CallersDuringTheProbeShareIt) {
  install_which("exit 0");
  EngineAvailability availability;
  std::vector<CommandResult> early;
  ask(availability, [&](const CommandResult& result) { early.push_back(result); });
  ask(availability, [&](const CommandResult& result) { early.push_back(result); });
  EXPECT_TRUE(early.empty()) << "answered before the probe ended";
  // Waiting on a third caller runs the loop; once it is answered, the two before it must have been
  // answered too.
  EXPECT_EQ(*answer_of([&](const Reply& reply) { ask(availability, reply); }), true);
  ASSERT_EQ(early.size(), 2u);
  EXPECT_EQ(*early[0], true);
  EXPECT_EQ(*early[1], true);
  EXPECT_EQ(runs().size(), 1u);
}

TEST_F(SpeechEngineAvailabilityInFlight, AProbeThatOverstaysIsNotRemembered) {
  // The first run leaves a marker file beside the script and hangs; the second finds it, skips the
  // `if` and ends with status 0.
  install_which(R"(if [ ! -e "$0.hung" ]; then : > "$0.hung"; exec sleep 60; fi)");
  EngineAvailability availability;
  auto first = answer_of([&](const Reply& reply) { ask(availability, reply, hang_limit); });
  ASSERT_FALSE(first.ok());
  EXPECT_TRUE(first.error().starts_with("speech engine not answering")) << first.error();
  auto second = answer_of([&](const Reply& reply) { ask(availability, reply); });
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, true);
}

}  // namespace
