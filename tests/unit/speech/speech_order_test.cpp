#include "speech/speech_order.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using dorvi::runtime::CommandResult;
using dorvi::runtime::Json;
using dorvi::speech::Reply;
using dorvi::speech::SpeechCall;
using dorvi::speech::SpeechKind;
using dorvi::speech::SpeechOrder;

// Answered null before any run ended: dropped without running.
constexpr int at_once = -1;
// Not answered at all.
constexpr int unanswered = -2;

struct OrderCase {
  const char* name;
  const char* arrivals;     // "speak" and "stop", in the order the page sends them
  std::vector<int> runs;    // the calls whose work ran, in that order
  std::vector<int> answers;  // per call: the call whose run answered it, or at_once
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.arrivals; }

// An engine that never ends a run by itself: the test ends them, one by
// one, each answering with the number of the call it ran for.
struct HeldEngine {
  std::vector<int> started;
  std::deque<std::pair<int, Reply>> running;

  std::function<void(Reply)> run_for(int call) {
    return [this, call](Reply done) {
      EXPECT_TRUE(running.empty()) << "call " << call << " started while another ran";
      started.push_back(call);
      running.emplace_back(call, std::move(done));
    };
  }

  void end_every_run() {
    while (!running.empty()) {
      auto [call, done] = std::move(running.front());
      running.pop_front();
      done(Json(call));
    }
  }
};

std::vector<SpeechKind> kinds_of(const std::string& arrivals) {
  std::istringstream words(arrivals);
  std::vector<SpeechKind> kinds;
  for (std::string word; words >> word;) kinds.push_back(word == "stop" ? SpeechKind::stop : SpeechKind::speak);
  return kinds;
}

class SpeechOrderRule : public testing::TestWithParam<OrderCase> {};

TEST_P(SpeechOrderRule, RunsWhatIsHeardAndAnswersTheRestAtOnce) {
  const std::vector<SpeechKind> kinds = kinds_of(GetParam().arrivals);
  HeldEngine engine;
  SpeechOrder order;
  std::vector<std::vector<int>> answers(kinds.size());
  for (int call = 0; call < static_cast<int>(kinds.size()); ++call) {
    order.submit({.kind = kinds[call],
                  .run = engine.run_for(call),
                  .reply = [&answers, call](const CommandResult& result) {
                    ASSERT_TRUE(result.ok()) << result.error();
                    answers[call].push_back(result.value().is_null() ? at_once : result.value().get<int>());
                  }});
  }
  // Before the first run ends, the dropped speaks have their answer and
  // no other call has.
  for (std::size_t call = 0; call < kinds.size(); ++call)
    EXPECT_EQ(!answers[call].empty(), GetParam().answers[call] == at_once) << "call " << call;
  engine.end_every_run();

  EXPECT_EQ(engine.started, GetParam().runs);
  std::vector<int> settled;
  for (std::size_t call = 0; call < kinds.size(); ++call) {
    EXPECT_EQ(answers[call].size(), 1u) << "call " << call << " answered " << answers[call].size() << " times";
    settled.push_back(answers[call].empty() ? unanswered : answers[call].front());
  }
  EXPECT_EQ(settled, GetParam().answers);
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, SpeechOrderRule,
    testing::Values(
        OrderCase{"one_speak", "speak", {0}, {0}},
        OrderCase{"speak_then_speak", "speak speak", {0, 1}, {0, 1}},
        OrderCase{"third_speak_replaces_the_waiting_one", "speak speak speak", {0, 2}, {0, at_once, 2}},
        OrderCase{"only_the_last_of_many_waiting_speaks_runs", "speak speak speak speak speak speak",
                  {0, 5}, {0, at_once, at_once, at_once, at_once, 5}},
        OrderCase{"stop_after_a_speak", "speak stop", {0, 1}, {0, 1}},
        OrderCase{"stop_drops_the_waiting_speak", "speak speak stop", {0, 2}, {0, at_once, 2}},
        OrderCase{"speaks_behind_a_stuck_speak_then_a_stop", "speak speak speak speak stop",
                  {0, 4}, {0, at_once, at_once, at_once, 4}},
        OrderCase{"speak_after_a_waiting_stop_runs_after_it", "speak stop speak", {0, 1, 2}, {0, 1, 2}},
        OrderCase{"speak_behind_a_waiting_stop_is_replaced", "speak stop speak speak", {0, 1, 3},
                  {0, 1, at_once, 3}},
        OrderCase{"speak_after_a_stop_that_dropped_one", "speak speak stop speak", {0, 2, 3},
                  {0, at_once, 2, 3}},
        OrderCase{"a_stop_joins_the_waiting_stop", "speak stop stop", {0, 1}, {0, 1, 1}},
        OrderCase{"a_stop_drops_the_speak_behind_a_waiting_stop_and_joins_it", "speak stop speak stop", {0, 1},
                  {0, 1, at_once, 1}},
        OrderCase{"a_stop_does_not_join_the_running_one", "stop stop", {0, 1}, {0, 1}},
        OrderCase{"stops_behind_a_running_stop_share_one_run", "stop stop stop stop", {0, 1}, {0, 1, 1, 1}},
        OrderCase{"speaks_behind_a_running_stop", "stop speak speak", {0, 2}, {0, at_once, 2}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// An answer may submit the next call at once, as a page's promise handler
// could if it ran synchronously; the queue must be settled by then.
TEST(SpeechOrderAnswers, ASpeakSubmittedFromADroppedSpeaksAnswerReplacesTheSpeakThatDroppedIt) {
  HeldEngine engine;
  SpeechOrder order;
  order.submit({.kind = SpeechKind::speak, .run = engine.run_for(0), .reply = [](const CommandResult&) {}});
  order.submit({.kind = SpeechKind::speak,
                .run = engine.run_for(1),
                .reply = [&](const CommandResult&) {
                  order.submit(
                      {.kind = SpeechKind::speak, .run = engine.run_for(3), .reply = [](const CommandResult&) {}});
                }});
  order.submit({.kind = SpeechKind::speak, .run = engine.run_for(2), .reply = [](const CommandResult&) {}});
  engine.end_every_run();
  EXPECT_EQ(engine.started, (std::vector<int>{0, 3}));
}

}  // namespace
