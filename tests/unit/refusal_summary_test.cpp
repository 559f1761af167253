#include "runtime/calls/refusal_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorvi::runtime {
namespace {

using namespace std::chrono_literals;
using Clock = RefusalSummary::Clock;
using Counts = std::vector<RepeatedRefusals>;

const RefusalKey speak{"tts_speak", "main", "https://elsewhere.example"};
const RefusalKey stop{"tts_stop", "main", "https://elsewhere.example"};
constexpr auto spell = 10s;

// A clock the test moves by hand.
struct FakeClock {
  Clock::time_point now{};
  void pass(Clock::duration d) { now += d; }
};

TEST(RefusalSummary, FirstRefusalIsToldAndRepeatsAreCountedUntilTheSpellEnds) {
  RefusalSummary summary(spell);
  FakeClock clock;
  EXPECT_TRUE(summary.record(speak, clock.now));
  for (int i = 0; i < 199; ++i) {
    clock.pass(10ms);
    EXPECT_FALSE(summary.record(speak, clock.now)) << i;
  }
  EXPECT_EQ(summary.next_due(), Clock::time_point{} + spell);
  EXPECT_EQ(summary.take_due(clock.now), Counts{});
  clock.now = Clock::time_point{} + spell;
  EXPECT_EQ(summary.take_due(clock.now), (Counts{{speak, 199}}));
  // Told once: the next spell has counted nothing yet.
  EXPECT_EQ(summary.take_due(clock.now), Counts{});
}

// A page that keeps calling gets one count a spell, never the first line
// again; one that has stopped is told at once when it starts again.
TEST(RefusalSummary, LoopGetsACountEachSpellAndAQuietSpellEndsIt) {
  RefusalSummary summary(spell);
  FakeClock clock;
  EXPECT_TRUE(summary.record(speak, clock.now));
  for (int round = 1; round <= 3; ++round) {
    for (int i = 0; i < 5; ++i) {
      clock.pass(1s);
      EXPECT_FALSE(summary.record(speak, clock.now));
    }
    clock.pass(5s);
    EXPECT_EQ(summary.take_due(clock.now), (Counts{{speak, 5}})) << round;
  }
  clock.pass(spell);
  EXPECT_EQ(summary.take_due(clock.now), Counts{});
  EXPECT_EQ(summary.next_due(), std::nullopt);
  EXPECT_TRUE(summary.record(speak, clock.now));
}

// The timer may come late: a refusal after a quiet spell that nobody
// collected yet is still told at once.
TEST(RefusalSummary, RefusalAfterAnUncollectedQuietSpellIsTold) {
  RefusalSummary summary(spell);
  FakeClock clock;
  EXPECT_TRUE(summary.record(speak, clock.now));
  clock.pass(spell + 1s);
  EXPECT_TRUE(summary.record(speak, clock.now));
  clock.pass(1s);
  EXPECT_FALSE(summary.record(speak, clock.now));
  clock.pass(spell);
  EXPECT_EQ(summary.take_due(clock.now), (Counts{{speak, 1}}));
}

TEST(RefusalSummary, KeysDifferingInAnyPartAreToldApart) {
  RefusalSummary summary(spell);
  FakeClock clock;
  const RefusalKey keys[] = {speak, stop, {"tts_speak", "other", "https://elsewhere.example"},
                             {"tts_speak", "main", "https://elsewhere.example:8443"}};
  for (const auto& key : keys) EXPECT_TRUE(summary.record(key, clock.now)) << key.command << key.window << key.origin;
  EXPECT_FALSE(summary.record(stop, clock.now));
  EXPECT_FALSE(summary.record(stop, clock.now));
  EXPECT_FALSE(summary.record(speak, clock.now));
  clock.pass(spell);
  EXPECT_EQ(summary.take_due(clock.now), (Counts{{speak, 1}, {stop, 2}}));
}

// A page that makes up a new name for each call gets a line for each of
// the first few and one count for the rest.
TEST(RefusalSummary, ManyKeysShareOneCount) {
  RefusalSummary summary(spell);
  FakeClock clock;
  const std::size_t extra = 50;
  for (std::size_t i = 0; i < RefusalSummary::max_keys + extra; ++i) {
    bool told = summary.record({"made_up_" + std::to_string(i), "main", "https://elsewhere.example"}, clock.now);
    EXPECT_EQ(told, i < RefusalSummary::max_keys) << i;
  }
  clock.pass(spell);
  EXPECT_EQ(summary.take_due(clock.now), (Counts{{RefusalSummary::overflow_key, extra}}));
}

TEST(RefusalSummary, TakeAllTellsWhatIsCountedAndClosesEverySpell) {
  RefusalSummary summary(spell);
  FakeClock clock;
  summary.record(speak, clock.now);
  summary.record(speak, clock.now);
  summary.record(stop, clock.now);
  EXPECT_EQ(summary.take_all(), (Counts{{speak, 1}}));
  EXPECT_EQ(summary.next_due(), std::nullopt);
  EXPECT_TRUE(summary.record(speak, clock.now));
}

}  // namespace
}  // namespace dorvi::runtime
