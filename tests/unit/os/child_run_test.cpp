#include "os/child_run.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

using dorvi::os::ChildEnd;
using dorvi::os::ChildOutput;
using dorvi::os::ChildSpec;
using dorvi::os::run_child;
using dorvi::runtime::Result;
using namespace std::chrono_literals;

// Runs the child and the main loop until it is reported.
std::optional<Result<ChildEnd>> run_to_end(const ChildSpec& spec, std::chrono::milliseconds limit) {
  std::optional<Result<ChildEnd>> end;
  run_child(spec, limit, [&end](Result<ChildEnd> result) { end = std::move(result); });
  while (!end) g_main_context_iteration(nullptr, TRUE);
  return end;
}

// A file of this test's own, removed afterwards.
class ScratchFile {
 public:
  ScratchFile() {
    std::string name = (std::filesystem::temp_directory_path() / "dorvi-os-XXXXXX").string();
    int fd = mkstemp(name.data());
    close(fd);
    path_ = name;
  }
  ~ScratchFile() { std::filesystem::remove(path_); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string text() const {
    std::ifstream in(path_);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

 private:
  std::filesystem::path path_;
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
  for (int tries = 0; tries < 500 && !ended(pid); ++tries) g_usleep(10'000);
  return ended(pid);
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
  while (!end) g_main_context_iteration(nullptr, TRUE);
  ASSERT_FALSE(end->ok());
  EXPECT_EQ(end->error(), "No such file or directory (os error 2)");
}

}  // namespace
