// A folder of fake `which` and `spd-say` scripts put first on PATH, so the
// commands start real processes whose runs can be read back.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "speech/speech_order.h"
#include "support/scoped_environment.h"
#include "support/scratch_folder.h"

namespace dorvi::speech::test {

// One run of a fake program, as the program logged it.
struct LoggedRun {
  std::string program;
  std::string output_target;  // what its standard output pointed at
  std::string error_target;   // what its standard error pointed at
  std::vector<std::string> arguments;
};

// The time limit that tests of a hung engine give the commands: long enough
// for a fake program that does answer to answer on a busy machine, short
// enough that waiting out one that hangs costs little.
inline constexpr std::chrono::milliseconds hang_limit{200};

// Program name followed by its arguments.
using CommandLine = std::vector<std::string>;

std::vector<CommandLine> command_lines(const std::vector<LoggedRun>& runs);

// Starts the command and runs the main loop until it answers; fails the
// test when no answer comes within a generous bound.
runtime::CommandResult answer_of(const std::function<void(Reply)>& command);

class FakeEngineTest : public testing::Test {
 protected:
  FakeEngineTest();
  // Checks that every child the test started has been reaped.
  void TearDown() override;

  // `ending` is shell text run after logging, e.g. "exit 1".
  void install_which(const std::string& ending);
  void install_spd_say(const std::string& ending = "exit 0");
  // A spd-say that exists but cannot be executed.
  void install_unexecutable_spd_say();
  // Leaves only the fake folder on PATH, so no installed program is found.
  void use_only_fake_folder_as_path();

  // Completed runs so far, in order. Arguments must not hold newlines.
  std::vector<LoggedRun> runs() const;
  // Waits, within a bound, until `count` runs are logged; fails otherwise.
  std::vector<LoggedRun> wait_for_runs(std::size_t count) const;

  // Where the fake programs and their log are.
  const std::filesystem::path& folder() const { return scratch_.path(); }

 private:
  void install(const std::string& name, const std::string& ending, std::filesystem::perms permissions);

  test_support::ScratchFolder scratch_{"dorvi-speech"};
  // After the folder, so PATH is restored before the folder goes.
  test_support::ScopedEnvironment path_;
  std::optional<test_support::ScopedEnvironment> only_fake_path_;
};

}  // namespace dorvi::speech::test
