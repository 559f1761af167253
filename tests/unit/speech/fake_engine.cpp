#include "fake_engine.h"

#include <fstream>
#include <sstream>

#include "support/main_loop.h"
#include "support/scoped_environment.h"

namespace dorvi::speech::test {
namespace {

namespace fs = std::filesystem;
using dorvi::test_support::path_searching_first;
using dorvi::test_support::run_main_loop_until;

// Logs the program name, where its output streams point, and each argument,
// NUL-separated on one line. The stream targets come from /proc, with a
// fixed PATH so that the fake folder alone on PATH still works. The line is
// put together first and appended by one write, so that a speaker nobody
// waits for cannot interleave its line with the next probe's.
constexpr std::string_view script_template = R"(#!/bin/sh
out=$(PATH=/usr/bin:/bin readlink /proc/$$/fd/1)
err=$(PATH=/usr/bin:/bin readlink /proc/$$/fd/2)
log='@LOG@'
line=$log.$$
{
  printf '%s\0%s\0%s' @NAME@ "$out" "$err"
  for a in "$@"; do printf '\0%s' "$a"; done
  printf '\n'
} > "$line"
PATH=/usr/bin:/bin cat "$line" >> "$log"
PATH=/usr/bin:/bin rm -f "$line"
@ENDING@
)";

std::string replaced(std::string text, std::string_view placeholder, const std::string& value) {
  text.replace(text.find(placeholder), placeholder.size(), value);
  return text;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

bool has_children() {
  std::ifstream children("/proc/thread-self/children");
  std::string first;
  return static_cast<bool>(children >> first);
}

// Lets the main loop's child watches run until no child of this thread is
// left, running or zombie.
bool children_reaped() {
  return run_main_loop_until([] { return !has_children(); });
}

}  // namespace

std::vector<CommandLine> command_lines(const std::vector<LoggedRun>& runs) {
  std::vector<CommandLine> lines;
  for (const auto& run : runs) {
    CommandLine line{run.program};
    line.insert(line.end(), run.arguments.begin(), run.arguments.end());
    lines.push_back(line);
  }
  return lines;
}

runtime::CommandResult answer_of(const std::function<void(Reply)>& command) {
  std::optional<runtime::CommandResult> answer;
  command([&answer](const runtime::CommandResult& result) {
    EXPECT_FALSE(answer) << "answered twice";
    answer = result;
  });
  if (!run_main_loop_until([&answer] { return answer.has_value(); })) {
    ADD_FAILURE() << "the command never answered";
    return runtime::Error{"never answered"};
  }
  return *answer;
}

FakeEngineTest::FakeEngineTest() : path_("PATH", path_searching_first(scratch_.path())) {}

void FakeEngineTest::TearDown() { EXPECT_TRUE(children_reaped()) << "a started child was left unreaped"; }

void FakeEngineTest::install(const std::string& name, const std::string& ending, fs::perms permissions) {
  std::string script(script_template);
  script = replaced(script, "@NAME@", name);
  script = replaced(script, "@LOG@", (folder() / "runs.log").string());
  script = replaced(script, "@ENDING@", ending);
  const fs::path file = folder() / name;
  std::ofstream(file) << script;
  fs::permissions(file, permissions);
}

void FakeEngineTest::install_which(const std::string& ending) {
  install("which", ending, fs::perms::owner_all);
}

void FakeEngineTest::install_spd_say(const std::string& ending) {
  install("spd-say", ending, fs::perms::owner_all);
}

void FakeEngineTest::install_unexecutable_spd_say() {
  install("spd-say", "exit 0", fs::perms::owner_read | fs::perms::owner_write);
}

void FakeEngineTest::use_only_fake_folder_as_path() { only_fake_path_.emplace("PATH", folder().string()); }

std::vector<LoggedRun> FakeEngineTest::runs() const {
  std::ifstream log(folder() / "runs.log", std::ios::binary);
  std::stringstream text;
  text << log.rdbuf();
  std::vector<std::string> lines = split(text.str(), '\n');
  lines.pop_back();  // empty, or a run still being written
  std::vector<LoggedRun> runs;
  for (const auto& line : lines) {
    std::vector<std::string> fields = split(line, '\0');
    if (fields.size() < 3) {
      ADD_FAILURE() << "unreadable log line: " << testing::PrintToString(line);
      continue;
    }
    runs.push_back({fields[0], fields[1], fields[2], {fields.begin() + 3, fields.end()}});
  }
  return runs;
}

std::vector<LoggedRun> FakeEngineTest::wait_for_runs(std::size_t count) const {
  std::vector<LoggedRun> logged;
  if (!run_main_loop_until([&] { return (logged = runs()).size() >= count; }))
    ADD_FAILURE() << "only " << logged.size() << " of " << count << " runs were logged";
  return logged;
}

}  // namespace dorvi::speech::test
