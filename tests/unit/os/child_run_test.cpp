#include "os/child_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/main_loop.h"
#include "support/scratch_folder.h"

namespace {

using dorvi::os::ChildEnd;
using dorvi::os::ChildOutput;
using dorvi::os::ChildSpec;
using dorvi::os::run_child;
using dorvi::os::spawn_child_from;
using dorvi::runtime::Result;
using dorvi::test_support::run_main_loop_until;
using namespace std::chrono_literals;

// Runs the child and the main loop until it is reported; nothing when no
// report comes within a generous bound.
std::optional<Result<ChildEnd>> run_to_end(const ChildSpec& spec, std::chrono::milliseconds limit) {
  std::optional<Result<ChildEnd>> end;
  run_child(spec, limit, [&end](Result<ChildEnd> result) { end = std::move(result); });
  run_main_loop_until([&end] { return end.has_value(); }, limit + dorvi::test_support::generous_wait);
  return end;
}

// A file name of this test's own, in a folder removed afterwards with
// whatever the test put beside it.
class ScratchFile {
 public:
  const std::filesystem::path& path() const { return path_; }
  std::string text() const {
    std::ifstream in(path_);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

 private:
  dorvi::test_support::ScratchFolder folder_{"dorvi-os"};
  std::filesystem::path path_ = folder_.path() / "file";
};

// The state a careless library leaves behind in the shell: ignored and
// blocked signals and descriptors without close-on-exec. Undone at the end.
class MessyParent {
 public:
  MessyParent() {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGUSR1, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &blocked, &saved_mask_);
    leaked_file_ = open("/dev/urandom", O_RDONLY);
    if (pipe(leaked_pipe_) != 0) leaked_pipe_[0] = leaked_pipe_[1] = -1;
  }
  ~MessyParent() {
    close(leaked_file_);
    close(leaked_pipe_[0]);
    close(leaked_pipe_[1]);
    pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
    signal(SIGUSR1, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
  }
  MessyParent(const MessyParent&) = delete;
  MessyParent& operator=(const MessyParent&) = delete;

 private:
  sigset_t saved_mask_;
  int leaked_file_;
  int leaked_pipe_[2];
};

class ChildStartsClean : public testing::TestWithParam<ChildOutput> {};

TEST_P(ChildStartsClean, DefaultSignalsNoneBlockedOnlyTheStandardDescriptors) {
  ScratchFile report;
  std::optional<Result<ChildEnd>> end;
  {
    MessyParent messy;
    end = run_to_end({CHILD_STATE_PROGRAM, {report.path().string()}, GetParam()}, 10s);
  }
  ASSERT_TRUE(end) << "never reported";
  ASSERT_TRUE(end->ok()) << end->error();
  ASSERT_EQ((*end)->exit_code, 0);
  EXPECT_EQ(report.text(),
            "SigBlk:\t0000000000000000\n"
            "SigIgn:\t0000000000000000\n"
            "fds: 0 1 2\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, ChildStartsClean, testing::Values(ChildOutput::inherit, ChildOutput::discard),
                         [](const testing::TestParamInfo<ChildOutput>& info) {
                           return info.param == ChildOutput::inherit ? "inherited" : "discarded";
                         });

struct EndCase {
  const char* name;
  const char* script;
  bool over_time;
  std::optional<int> exit_code;
};

class ChildRunEnd : public testing::TestWithParam<EndCase> {};

TEST_P(ChildRunEnd, IsReportedOnceReaped) {
  const auto started = std::chrono::steady_clock::now();
  auto end = run_to_end({"sh", {"-c", GetParam().script}, ChildOutput::discard}, 300ms);
  ASSERT_TRUE(end) << "never reported";
  ASSERT_TRUE(end->ok()) << end->error();
  EXPECT_EQ((*end)->over_time, GetParam().over_time);
  EXPECT_EQ((*end)->exit_code, GetParam().exit_code);
  // Generous: only a child left running well past its limit fails this.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  std::ifstream children("/proc/thread-self/children");
  std::string child;
  EXPECT_FALSE(children >> child) << "child " << child << " left unreaped";
}

INSTANTIATE_TEST_SUITE_P(Ends, ChildRunEnd,
                         testing::Values(EndCase{"success", "exit 0", false, 0},
                                         EndCase{"failure", "exit 3", false, 3},
                                         EndCase{"killed_by_a_signal", "kill -TERM $$", false, std::nullopt},
                                         EndCase{"over_time", "exec sleep 60", true, std::nullopt}),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// Gone, or dead and waiting for its new parent to reap it.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  return text.substr(text.rfind(')') + 2, 1) == "Z";
}

// Waits, within a generous bound, for the process to end.
bool ends_soon(pid_t pid) {
  return run_main_loop_until([pid] { return ended(pid); });
}

TEST(ChildRunOverTime, TakesWhatTheChildStartedAndNothingElse) {
  ScratchFile started;
  // Started by the shell and left to run, as a speaker is.
  auto bystander = dorvi::os::spawn_child({"sleep", {"600"}, ChildOutput::discard});
  ASSERT_TRUE(bystander.ok()) << bystander.error();
  auto end = run_to_end({"sh",
                         {"-c", "sleep 600 & echo $! > '" + started.path().string() + "'; exec sleep 60"},
                         ChildOutput::discard},
                        1s);
  ASSERT_TRUE(end) << "never reported";
  ASSERT_TRUE(end->ok()) << end->error();
  EXPECT_TRUE((*end)->over_time);
  const pid_t grandchild = std::stoi(started.text());
  EXPECT_TRUE(ends_soon(grandchild)) << "the child's own child " << grandchild << " outlived it";
  EXPECT_FALSE(ended(*bystander)) << "a child the run did not start was killed with it";
  kill(*bystander, SIGKILL);
  int status = 0;
  EXPECT_EQ(waitpid(*bystander, &status, 0), *bystander);
}

TEST(ChildRunStart, MissingProgramIsReportedFromTheLoopWithTheSystemError) {
  bool reported = false;
  std::optional<Result<ChildEnd>> end;
  run_child({"dorvi-no-such-program", {}, ChildOutput::discard}, 1s, [&](Result<ChildEnd> result) {
    reported = true;
    end = std::move(result);
  });
  EXPECT_FALSE(reported) << "reported before the caller returned";
  ASSERT_TRUE(run_main_loop_until([&end] { return end.has_value(); })) << "never reported";
  ASSERT_FALSE(end->ok());
  EXPECT_EQ(end->error(), "No such file or directory (os error 2)");
}

// Reaps a child that spawn_child_from started; its wait status.
int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

bool has_unreaped_children() {
  std::ifstream children("/proc/thread-self/children");
  std::string child;
  return static_cast<bool>(children >> child);
}

// A script at `path`, executable, written in one go.
void write_script(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
  std::filesystem::permissions(path, std::filesystem::perms(0755));
}

// An installer started through its descriptor: the same clean start, and
// the descriptor itself closed on exec for a program that is not a script.
class ChildFromDescriptorStartsClean : public testing::TestWithParam<ChildOutput> {};

TEST_P(ChildFromDescriptorStartsClean, DefaultSignalsNoneBlockedOnlyTheStandardDescriptors) {
  ScratchFile report;
  int program = open(CHILD_STATE_PROGRAM, O_RDONLY | O_CLOEXEC);
  ASSERT_GE(program, 0);
  std::optional<Result<pid_t>> started;
  {
    MessyParent messy;
    started = spawn_child_from(program, {"installer", {report.path().string()}, GetParam()}, false);
  }
  close(program);
  ASSERT_TRUE(started->ok()) << started->error();
  int status = wait_for(**started);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(report.text(),
            "SigBlk:\t0000000000000000\n"
            "SigIgn:\t0000000000000000\n"
            "fds: 0 1 2\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, ChildFromDescriptorStartsClean,
                         testing::Values(ChildOutput::inherit, ChildOutput::discard),
                         [](const testing::TestParamInfo<ChildOutput>& info) {
                           return info.param == ChildOutput::inherit ? "inherited" : "discarded";
                         });

// What runs is the file that was opened, whatever its path names by the
// time it starts; a script reads itself through the descriptor kept for it.
TEST(ChildFromDescriptor, RunsTheFileOpenedNotWhatItsPathNamesLater) {
  ScratchFile report;
  std::filesystem::path tool = report.path().string() + ".tool";
  write_script(tool, "#!/bin/sh\nprintf '%s' \"$0 genuine\" > '" + report.path().string() + "'\n");
  int program = open(tool.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(program, 0);
  std::filesystem::path planted = report.path().string() + ".planted";
  write_script(planted, "#!/bin/sh\nprintf planted > '" + report.path().string() + "'\n");
  std::filesystem::rename(planted, tool);

  auto started = spawn_child_from(program, {tool.string(), {}, ChildOutput::discard}, true);
  close(program);
  std::filesystem::remove(tool);
  ASSERT_TRUE(started.ok()) << started.error();
  int status = wait_for(*started);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(report.text(), "/dev/fd/3 genuine");
}

struct RefusedStart {
  const char* name;
  mode_t mode;
  bool is_script;
  const char* error;
};

class ChildFromDescriptorRefused : public testing::TestWithParam<RefusedStart> {};

// Failures of the exec itself come back as the start's error, with no child
// left behind. A script whose descriptor closed on exec is one: its
// interpreter finds no /dev/fd/3 to read.
TEST_P(ChildFromDescriptorRefused, ReportsTheSystemErrorAndLeavesNoChild) {
  ScratchFile file;
  write_script(file.path(), "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(file.path(), std::filesystem::perms(GetParam().mode));
  int program = open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(program, 0);
  auto started = spawn_child_from(program, {file.path().string(), {}, ChildOutput::discard}, GetParam().is_script);
  close(program);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), GetParam().error);
  EXPECT_FALSE(has_unreaped_children());
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ChildFromDescriptorRefused,
    testing::Values(RefusedStart{"script_closed_on_exec", 0755, false, "No such file or directory (os error 2)"},
                    RefusedStart{"not_executable", 0644, true, "Permission denied (os error 13)"}),
    [](const testing::TestParamInfo<RefusedStart>& info) { return std::string(info.param.name); });

}  // namespace
