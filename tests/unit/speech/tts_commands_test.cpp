/*
 * Runs the speak, stop and availability commands against fake `which` and `spd-say` programs and
 * checks both the answers and the command lines the fakes logged. When the engine is found, a
 * speak cancels what is being said and then starts the speaker; a stop only cancels. A speak is
 * answered without waiting for the speaker, so tests that expect one use wait_for_runs, while
 * runs() is enough where the last process has ended before the answer. Fakes are installed before
 * a command starts, since it finds them through PATH.
 */
#include "speech/tts_commands.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "../case_name.h"
#include "fake_engine.h"
#include "support/main_loop.h"

namespace {

using dorvi::runtime::CommandResult;
using dorvi::speech::Reply;
using dorvi::speech::engine_time_limit;
using dorvi::speech::SpeakRequest;
using dorvi::speech::tts_available;
using dorvi::speech::tts_stop;
using dorvi::speech::test::answer_of;
using dorvi::speech::test::command_lines;
using dorvi::speech::test::CommandLine;
using dorvi::speech::test::FakeEngineTest;
using dorvi::speech::test::hang_limit;
using std::chrono::milliseconds;
using CommandLines = std::vector<CommandLine>;

const CommandLine probe{"which", "spd-say"};
const CommandLine cancel{"spd-say", "-C"};

CommandResult spoken(const SpeakRequest& request, milliseconds limit = engine_time_limit) {
  return answer_of([&request, limit](const Reply& reply) { dorvi::speech::tts_speak(request, reply, limit); });
}

// The limit is copied into the returned function, so answers_of can take it in a list and start it
// later.
std::function<void(Reply)> stop_command(milliseconds limit = engine_time_limit) {
  return [limit](const Reply& reply) { tts_stop(reply, limit); };
}

CommandResult stopped(milliseconds limit = engine_time_limit) { return answer_of(stop_command(limit)); }

CommandResult availability() {
  return answer_of([](const Reply& reply) { tts_available(reply); });
}

std::string repeated(const std::string& unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

struct SpeakCase {
  SpeakRequest request;
  CommandLine speech;
};

void PrintTo(const SpeakCase& c, std::ostream* out) { *out << testing::PrintToString(c.speech); }

class SpeechSpeak : public FakeEngineTest, public testing::WithParamInterface<SpeakCase> {};

TEST_P(SpeechSpeak, ProbesCancelsThenStartsTheEngine) {
  install_which("exit 0");
  install_spd_say();
  auto result = spoken(GetParam().request);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->is_null());
  EXPECT_EQ(command_lines(wait_for_runs(3)), (CommandLines{probe, cancel, GetParam().speech}));
}

// `--` ends the options, so a text such as `-C` is spoken and not taken as the cancel. With no
// rate the engine gets 0; with no language `-l` is left out, but an empty language still passes
// `-l` with an empty argument. The last text has 500 characters and is cut to 400.
INSTANTIATE_TEST_SUITE_P(
    Requests, SpeechSpeak,
    testing::Values(
        SpeakCase{{"-hello", "fa-IR", std::nullopt}, {"spd-say", "-r", "0", "-l", "fa", "--", "-hello"}},
        SpeakCase{{"  hi there\t", std::nullopt, 1.5f}, {"spd-say", "-r", "50", "--", "  hi there\t"}},
        SpeakCase{{"salam", "", 0.5f}, {"spd-say", "-r", "-50", "-l", "", "--", "salam"}},
        SpeakCase{{"-C", "EN-GB", 0.0f}, {"spd-say", "-r", "-90", "-l", "EN", "--", "-C"}},
        SpeakCase{{"\u200B", std::nullopt, 1.755f}, {"spd-say", "-r", "76", "--", "\u200B"}},
        SpeakCase{{repeated("\u06CC", 500), "en_US", 3.0f},
                  {"spd-say", "-r", "100", "-l", "en", "--", repeated("\u06CC", 400)}}),
    [](const testing::TestParamInfo<SpeakCase>& info) { return test_names::spelled(info.param.request.text); });

class SpeechSpeakBlank : public FakeEngineTest, public testing::WithParamInterface<std::string> {};

// Blank text is answered with null like a normal speak, but neither the cancel nor the speaker
// runs, so a speech already under way is left alone.
TEST_P(SpeechSpeakBlank, ProbesButSpeaksNothing) {
  install_which("exit 0");
  install_spd_say();
  auto result = spoken({GetParam(), "fa", 1.0f});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->is_null());
  EXPECT_EQ(command_lines(runs()), (CommandLines{probe}));
}

// The last one is blank only in its first 400 characters, which is what is spoken.
INSTANTIATE_TEST_SUITE_P(Texts, SpeechSpeakBlank,
                         testing::Values("", " \t\n\u3000\u00A0", repeated(" ", 400) + "hello"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return test_names::spelled(info.param);
                         });

using SpeechCommands = FakeEngineTest;

TEST_F(SpeechCommands, StopCancelsSpeech) {
  install_which("exit 0");
  install_spd_say();
  auto result = stopped();
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result->is_null());
  EXPECT_EQ(command_lines(runs()), (CommandLines{probe, cancel}));
}

TEST_F(SpeechCommands, MissingEngineRefusesSpeechAndStopRunsNothing) {
  install_which("exit 1");
  // An executable `spd-say` is there, yet `which` says no, and that decides. Two probes in the log
  // show that the stop asks again instead of reusing the first answer.
  install_spd_say();
  auto speech = spoken({"hello", std::nullopt, std::nullopt});
  ASSERT_FALSE(speech.ok());
  EXPECT_EQ(speech.error(), "no tts backend");
  auto stop = stopped();
  ASSERT_TRUE(stop.ok());
  EXPECT_TRUE(stop->is_null());
  EXPECT_EQ(command_lines(runs()), (CommandLines{probe, probe}));
}

TEST_F(SpeechCommands, FailedCancelDoesNotStopSpeech) {
  install_which("exit 0");
  // Only a run whose first argument is `-C` exits with 3; with other arguments the `case` matches
  // nothing and the script ends with 0.
  install_spd_say(R"(case "$1" in -C) exit 3;; esac)");
  ASSERT_TRUE(spoken({"hello", std::nullopt, std::nullopt}).ok());
  EXPECT_EQ(command_lines(wait_for_runs(3)),
            (CommandLines{probe, cancel, {"spd-say", "-r", "0", "--", "hello"}}));
}

TEST_F(SpeechCommands, UnexecutableEngineFailsSpeechWithTheSystemError) {
  install_which("exit 0");
  install_unexecutable_spd_say();
  // Keeps an installed `spd-say` further along PATH from being started in place of the one without
  // execute permission.
  use_only_fake_folder_as_path();
  auto speech = spoken({"hello", std::nullopt, std::nullopt});
  ASSERT_FALSE(speech.ok());
  EXPECT_TRUE(speech.error().ends_with("(os error " + std::to_string(EACCES) + ")")) << speech.error();
  auto stop = stopped();
  ASSERT_TRUE(stop.ok());
  EXPECT_TRUE(stop->is_null());
  // The fake `spd-say` never gets to run and so logs nothing, which leaves the two probes; the
  // stop still succeeds although its cancel could not start.
  EXPECT_EQ(command_lines(runs()), (CommandLines{probe, probe}));
}

// Points this process's output and error at a file while it lives, so an
// inherited stream can be told apart from the null device.
class StreamsToFile {
 public:
  explicit StreamsToFile(const std::filesystem::path& file)
      : saved_output_(dup(STDOUT_FILENO)), saved_error_(dup(STDERR_FILENO)) {
    // Flushes what is still buffered to the old target before the descriptors change; the
    // destructor does the same so that text written meanwhile ends up in the file.
    std::fflush(nullptr);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StreamsToFile() {
    std::fflush(nullptr);
    dup2(saved_output_, STDOUT_FILENO);
    dup2(saved_error_, STDERR_FILENO);
    close(saved_output_);
    close(saved_error_);
  }
  // A copy would restore and close the same saved descriptors a second time.
  StreamsToFile(const StreamsToFile&) = delete;
  StreamsToFile& operator=(const StreamsToFile&) = delete;

 private:
  int saved_output_;
  int saved_error_;
};

TEST_F(SpeechCommands, OnlyTheCancelInheritsTheOutputStreams) {
  install_which("exit 0");
  install_spd_say();
  const std::string inherited = (folder() / "inherited").string();
  std::vector<dorvi::speech::test::LoggedRun> logged;
  {
    StreamsToFile streams(inherited);
    ASSERT_TRUE(spoken({"hello", std::nullopt, std::nullopt}).ok());
    logged = wait_for_runs(3);
  }
  ASSERT_EQ(logged.size(), 3u);
  // In order: the probe, the cancel and the speaker. Each fake reads its targets from /proc, where
  // an inherited stream shows the path of the file opened above.
  const std::pair<std::string, std::string> expected[] = {
      {"/dev/null", "/dev/null"}, {inherited, inherited}, {"/dev/null", "/dev/null"}};
  for (std::size_t i = 0; i < logged.size(); ++i) {
    EXPECT_EQ(logged[i].output_target, expected[i].first) << testing::PrintToString(logged[i].arguments);
    EXPECT_EQ(logged[i].error_target, expected[i].second) << testing::PrintToString(logged[i].arguments);
  }
}

TEST_F(SpeechCommands, AvailabilityIsABooleanProbedOnce) {
  install_which("exit 0");
  auto first = availability();
  // The answer may already be held from an earlier call in the same process, so the first call may
  // start one probe or none, and the boolean's value is left open; what counts is that the second
  // call starts none.
  const std::size_t runs_after_first = runs().size();
  auto second = availability();
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(first->is_boolean());
  EXPECT_EQ(*first, *second);
  EXPECT_LE(runs_after_first, 1u);
  EXPECT_EQ(runs().size(), runs_after_first);
}

struct BadLanguage {
  const char* name;
  std::string tag;
};

class SpeechSpeakBadLanguage : public FakeEngineTest, public testing::WithParamInterface<BadLanguage> {};

// The language is checked before the engine is looked for, so even the probe is missing from the
// log.
TEST_P(SpeechSpeakBadLanguage, IsRefusedBeforeAnythingRuns) {
  install_which("exit 0");
  install_spd_say();
  auto speech = spoken({"hello", GetParam().tag, 1.0f});
  ASSERT_FALSE(speech.ok());
  EXPECT_TRUE(speech.error().starts_with("invalid args `lang` for command `tts_speak`: ")) << speech.error();
  EXPECT_TRUE(runs().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Tags, SpeechSpeakBadLanguage,
    testing::Values(BadLanguage{"protocol_lines", "en\r\nSET ALL RATE 100\r\nSET ALL PITCH 100"},
                    BadLanguage{"space", "en US"}, BadLanguage{"nul", std::string("en\0x", 4)},
                    BadLanguage{"too_long", "abcdefghi-IR"}),
    [](const testing::TestParamInfo<BadLanguage>& info) { return std::string(info.param.name); });

TEST_F(SpeechCommands, NulInTheTextIsSpokenAsASpace) {
  install_which("exit 0");
  install_spd_say();
  // The length of 7 keeps the zero byte and the `two` after it, which a C string would lose. A
  // process argument ends at a zero byte, so a space takes its place.
  ASSERT_TRUE(spoken({std::string("one\0two", 7), std::nullopt, std::nullopt}).ok());
  EXPECT_EQ(command_lines(wait_for_runs(3)),
            (CommandLines{probe, cancel, {"spd-say", "-r", "0", "--", "one two"}}));
}

TEST_F(SpeechCommands, TextOfNulsOnlyIsBlank) {
  install_which("exit 0");
  install_spd_say();
  auto speech = spoken({std::string("\0\0", 2), std::nullopt, std::nullopt});
  ASSERT_TRUE(speech.ok()) << speech.error();
  EXPECT_EQ(command_lines(runs()), (CommandLines{probe}));
}

constexpr milliseconds tick_interval{10};

// Counts main-loop ticks while it lives, to show the loop ran meanwhile.
class Ticks {
 public:
  // The timer keeps a raw pointer to count_, so the object cannot be copied and the destructor has
  // to remove the source before the counter goes.
  Ticks() : source_(g_timeout_add(static_cast<guint>(tick_interval.count()), tick, &count_)) {}
  ~Ticks() { g_source_remove(source_); }
  Ticks(const Ticks&) = delete;
  Ticks& operator=(const Ticks&) = delete;
  int count() const { return count_; }

 private:
  static gboolean tick(gpointer count) {
    ++*static_cast<int*>(count);
    return G_SOURCE_CONTINUE;
  }
  int count_ = 0;
  guint source_;
};

TEST_F(SpeechCommands, CancelThatHangsIsKilledAndBothCommandsFail) {
  install_which("exit 0");
  install_spd_say(R"(case "$1" in -C) exec sleep 60;; esac)");
  const std::string expected =
      "speech engine not answering: `spd-say -C` was stopped after " + std::to_string(hang_limit.count()) + " ms";
  // With 200 ms and a tick each 10 ms, about 20 ticks are possible; the check below asks for more
  // than 20 / 4 = 5.
  Ticks ticks;
  auto speech = spoken({"hello", std::nullopt, std::nullopt}, hang_limit);
  ASSERT_FALSE(speech.ok());
  EXPECT_EQ(speech.error(), expected);
  // The loop went on while the cancel hung: a loop held up by the wait
  // would have ticked once at most, a busy machine may drop some ticks.
  EXPECT_GT(ticks.count(), hang_limit / tick_interval / 4);
  auto stop = stopped(hang_limit);
  ASSERT_FALSE(stop.ok());
  EXPECT_EQ(stop.error(), expected);
  // Nothing spoken on an engine that does not answer; TearDown checks that
  // both killed runs were reaped.
  EXPECT_EQ(command_lines(runs()), (CommandLines{probe, cancel, probe, cancel}));
}

// Calls made at once, as a page makes them, and run until each has its
// answer; `order` gets the calls in the order they were answered.
std::vector<CommandResult> answers_of(const std::vector<std::function<void(Reply)>>& commands,
                                      std::vector<std::size_t>& order) {
  std::vector<std::optional<CommandResult>> answers(commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i)
    commands[i]([&answers, &order, i](const CommandResult& result) {
      EXPECT_FALSE(answers[i]) << "call " << i << " answered twice";
      answers[i] = result;
      order.push_back(i);
    });
  // When the wait runs out, the calls without an answer become `never answered` errors below, so
  // the caller's checks fail instead of reading an empty optional.
  dorvi::test_support::run_main_loop_until([&] { return order.size() == commands.size(); });
  std::vector<CommandResult> settled;
  for (auto& answer : answers) settled.push_back(answer.value_or(dorvi::runtime::Error{"never answered"}));
  return settled;
}

std::function<void(Reply)> speak_command(const std::string& text) {
  return [text](const Reply& reply) { dorvi::speech::tts_speak({text, std::nullopt, std::nullopt}, reply); };
}

class SpeechCallOrder : public FakeEngineTest {
 protected:
  // A slow probe: each call arrives while the first still waits, and a
  // speaker has logged its start long before the next cancel starts.
  void SetUp() override {
    FakeEngineTest::SetUp();
    // The script ends with the status of sleep, 0, so the engine counts as found once the 200 ms
    // are over.
    install_which("sleep 0.2");
    install_spd_say();
  }
  // Takes the number of all logged runs, probes included, and returns only the `spd-say` ones; a
  // count without the probes could end the wait too early.
  CommandLines engine_runs(std::size_t count) const {
    CommandLines lines = command_lines(wait_for_runs(count));
    std::erase(lines, probe);
    return lines;
  }
};

TEST_F(SpeechCallOrder, AStopAfterASpeakStopsIt) {
  std::vector<std::size_t> order;
  auto answers = answers_of({speak_command("first"), stop_command()}, order);
  for (const auto& answer : answers) EXPECT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1}));
  // Five runs: a probe, a cancel and a speaker for the speak, then a probe and a cancel for the
  // stop.
  EXPECT_EQ(engine_runs(5), (CommandLines{cancel, {"spd-say", "-r", "0", "--", "first"}, cancel}));
}

TEST_F(SpeechCallOrder, ASpeakWaitingBehindASpeakIsReplacedByTheNextAndAnsweredAtOnce) {
  std::vector<std::size_t> order;
  auto answers = answers_of({speak_command("first"), speak_command("second"), speak_command("third")}, order);
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_TRUE(answer.value().is_null());
  }
  // The second speak is answered first, since the third drops it while the first is still waiting
  // for its probe. It starts no process, so the two speaks that run make 2 * 3 = 6 runs.
  EXPECT_EQ(order, (std::vector<std::size_t>{1, 0, 2}));
  EXPECT_EQ(engine_runs(6), (CommandLines{cancel,
                                          {"spd-say", "-r", "0", "--", "first"},
                                          cancel,
                                          {"spd-say", "-r", "0", "--", "third"}}));
}

}  // namespace
