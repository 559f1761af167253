#include "speech/tts_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "../case_name.h"
#include "fake_engine.h"

namespace {

using dorvi::speech::SpeakRequest;
using dorvi::speech::tts_available;
using dorvi::speech::tts_speak;
using dorvi::speech::tts_stop;
using dorvi::speech::test::command_lines;
using dorvi::speech::test::CommandLine;
using dorvi::speech::test::FakeEngineTest;
using CommandLines = std::vector<CommandLine>;

const CommandLine probe{"which", "spd-say"};
const CommandLine cancel{"spd-say", "-C"};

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
  auto result = tts_speak(GetParam().request);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->is_null());
  EXPECT_EQ(command_lines(wait_for_runs(3)), (CommandLines{probe, cancel, GetParam().speech}));
}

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

TEST_P(SpeechSpeakBlank, ProbesButSpeaksNothing) {
  install_which("exit 0");
  install_spd_say();
  auto result = tts_speak({GetParam(), "fa", 1.0f});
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
  auto result = tts_stop();
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result->is_null());
  EXPECT_EQ(command_lines(runs()), (CommandLines{probe, cancel}));
}

TEST_F(SpeechCommands, MissingEngineRefusesSpeechAndStopRunsNothing) {
  install_which("exit 1");
  install_spd_say();
  auto spoken = tts_speak({"hello", std::nullopt, std::nullopt});
  ASSERT_FALSE(spoken.ok());
  EXPECT_EQ(spoken.error(), "no tts backend");
  auto stopped = tts_stop();
  ASSERT_TRUE(stopped.ok());
  EXPECT_TRUE(stopped->is_null());
  EXPECT_EQ(command_lines(runs()), (CommandLines{probe, probe}));
}

TEST_F(SpeechCommands, FailedCancelDoesNotStopSpeech) {
  install_which("exit 0");
  install_spd_say(R"(case "$1" in -C) exit 3;; esac)");
  ASSERT_TRUE(tts_speak({"hello", std::nullopt, std::nullopt}).ok());
  EXPECT_EQ(command_lines(wait_for_runs(3)),
            (CommandLines{probe, cancel, {"spd-say", "-r", "0", "--", "hello"}}));
}

TEST_F(SpeechCommands, UnexecutableEngineFailsSpeechWithTheSystemError) {
  install_which("exit 0");
  install_unexecutable_spd_say();
  use_only_fake_folder_as_path();
  auto spoken = tts_speak({"hello", std::nullopt, std::nullopt});
  ASSERT_FALSE(spoken.ok());
  EXPECT_TRUE(spoken.error().ends_with("(os error " + std::to_string(EACCES) + ")")) << spoken.error();
  auto stopped = tts_stop();
  ASSERT_TRUE(stopped.ok());
  EXPECT_TRUE(stopped->is_null());
  EXPECT_EQ(command_lines(runs()), (CommandLines{probe, probe}));
}

// Points this process's output and error at a file while it lives, so an
// inherited stream can be told apart from the null device.
class StreamsToFile {
 public:
  explicit StreamsToFile(const std::filesystem::path& file)
      : saved_output_(dup(STDOUT_FILENO)), saved_error_(dup(STDERR_FILENO)) {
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
  StreamsToFile(const StreamsToFile&) = delete;
  StreamsToFile& operator=(const StreamsToFile&) = delete;

 private:
  int saved_output_;
  int saved_error_;
};

TEST_F(SpeechCommands, OnlyTheCancelInheritsTheOutputStreams) {
  install_which("exit 0");
  install_spd_say();
  const std::string inherited = (folder_ / "inherited").string();
  std::vector<dorvi::speech::test::LoggedRun> logged;
  {
    StreamsToFile streams(inherited);
    ASSERT_TRUE(tts_speak({"hello", std::nullopt, std::nullopt}).ok());
    logged = wait_for_runs(3);
  }
  ASSERT_EQ(logged.size(), 3u);
  const std::pair<std::string, std::string> expected[] = {
      {"/dev/null", "/dev/null"}, {inherited, inherited}, {"/dev/null", "/dev/null"}};
  for (std::size_t i = 0; i < logged.size(); ++i) {
    EXPECT_EQ(logged[i].output_target, expected[i].first) << testing::PrintToString(logged[i].arguments);
    EXPECT_EQ(logged[i].error_target, expected[i].second) << testing::PrintToString(logged[i].arguments);
  }
}

TEST_F(SpeechCommands, AvailabilityIsABooleanProbedOnce) {
  install_which("exit 0");
  auto first = tts_available();
  const std::size_t runs_after_first = runs().size();
  auto second = tts_available();
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(first->is_boolean());
  EXPECT_EQ(*first, *second);
  EXPECT_LE(runs_after_first, 1u);
  EXPECT_EQ(runs().size(), runs_after_first);
}

}  // namespace
