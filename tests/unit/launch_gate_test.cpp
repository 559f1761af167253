#include "runtime/window/launch_gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace dorvi::runtime {

void PrintTo(LaunchVerdict verdict, std::ostream* os) { *os << verdict_name(verdict); }

}  // namespace dorvi::runtime

namespace {

using dorvi::runtime::admit_launch;
using dorvi::runtime::LaunchGate;
using dorvi::runtime::LaunchLimit;
using dorvi::runtime::LaunchVerdict;

constexpr std::int64_t second = 1'000'000;
constexpr LaunchLimit three_in_ten{3, 10 * second};

// One thing that happens to a view: the user presses a key or button, or
// the page asks for a launch (with or without WebKit's gesture flag).
struct Event {
  enum Kind { input, ask, ask_without_gesture } kind;
  std::int64_t at_us = 0;
};

struct GateCase {
  const char* name;
  std::vector<Event> events;
  std::vector<LaunchVerdict> verdicts;  // one per ask, in order
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

std::vector<LaunchVerdict> run(const std::vector<Event>& events, const LaunchLimit& limit) {
  LaunchGate gate;
  std::vector<LaunchVerdict> verdicts;
  for (const auto& event : events) {
    if (event.kind == Event::input)
      note_user_input(gate);
    else
      verdicts.push_back(admit_launch(gate, event.kind == Event::ask, event.at_us, limit));
  }
  return verdicts;
}

Event input(std::int64_t at) { return {Event::input, at}; }
Event ask(std::int64_t at) { return {Event::ask, at}; }
Event bare_ask(std::int64_t at) { return {Event::ask_without_gesture, at}; }

// Clicks each followed by one launch, at the given seconds.
std::vector<Event> clicks_at(std::initializer_list<double> seconds) {
  std::vector<Event> events;
  for (double at : seconds) {
    auto us = static_cast<std::int64_t>(at * second);
    events.push_back(input(us));
    events.push_back(ask(us + 1000));
  }
  return events;
}

const auto launch = LaunchVerdict::launch;
const auto no_gesture = LaunchVerdict::no_gesture;
const auto spent = LaunchVerdict::input_spent;
const auto too_many = LaunchVerdict::too_many;

class AdmitLaunch : public testing::TestWithParam<GateCase> {};

TEST_P(AdmitLaunch, FollowsTheUsersInput) {
  EXPECT_EQ(run(GetParam().events, three_in_ten), GetParam().verdicts);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdmitLaunch,
    testing::Values(
        GateCase{"OneClickOneLaunch", {input(0), ask(10)}, {launch}},
        GateCase{"NothingBeforeAnyInput", {ask(0)}, {spent}},
        GateCase{"NoGestureEvenAfterInput", {input(0), bare_ask(10), ask(20)}, {no_gesture, launch}},
        GateCase{"ManyAsksOnOneClick", {input(0), ask(1), ask(2), ask(3), ask(4)}, {launch, spent, spent, spent}},
        GateCase{"ManyInputsBeforeOneAskStillOne", {input(0), input(1), input(2), ask(3), ask(4)}, {launch, spent}},
        GateCase{"EachClickItsOwn", clicks_at({0, 1, 2}), {launch, launch, launch}},
        GateCase{"FourthWithinThePeriod", clicks_at({0, 1, 2, 9.9}), {launch, launch, launch, too_many}},
        GateCase{"FourthOnceTheFirstIsOld", clicks_at({0, 1, 2, 10}), {launch, launch, launch, launch}},
        GateCase{"SlidingNotFixedWindows", clicks_at({0, 5, 9, 10.5, 14, 15.5, 19.5}),
                 {launch, launch, launch, launch, too_many, launch, launch}},
        // A refusal for too many leaves the input unspent: the next ask on
        // it, once the period has passed, may launch.
        GateCase{"RefusalSpendsNoInput",
                 {input(0), ask(0), input(1), ask(1), input(2), ask(2), input(3), ask(3), ask(10 * second)},
                 {launch, launch, launch, too_many, launch}},
        GateCase{"RefusalIsNotCounted",
                 {input(0), ask(0), input(1), ask(1), input(2), ask(2), input(3), ask(3), input(4), ask(4),
                  input(10 * second), ask(10 * second)},
                 {launch, launch, launch, too_many, too_many, launch}}),
    [](const testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

TEST(AdmitLaunch, LimitIsTheOneGiven) {
  const LaunchLimit one_a_minute{1, 60 * second};
  EXPECT_EQ(run(clicks_at({0, 59, 60}), one_a_minute), (std::vector{launch, too_many, launch}));
}

TEST(AdmitLaunch, ProductLimitIsAFewInSeconds) {
  // The rule the window uses lets a user's few clicks through and stops
  // a held key or a click-catching frame soon.
  EXPECT_EQ(run(clicks_at({0, 0.5, 1}), dorvi::runtime::launch_limit), (std::vector{launch, launch, launch}));
  std::vector<Event> repeat;
  for (int n = 0; n < 30; ++n) {
    repeat.push_back(input(n * second / 30));
    repeat.push_back(ask(n * second / 30));
  }
  auto verdicts = run(repeat, dorvi::runtime::launch_limit);
  EXPECT_LE(std::count(verdicts.begin(), verdicts.end(), launch), 5);
}

}  // namespace
