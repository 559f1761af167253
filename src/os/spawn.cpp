#include "os/spawn.h"

#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "os/os_error.h"

extern char** environ;

namespace dorvi::os {
namespace {

// posix_spawn attributes and file actions, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  SpawnSetup() { posix_spawn_file_actions_init(&actions); }
  ~SpawnSetup() { posix_spawn_file_actions_destroy(&actions); }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

runtime::Result<pid_t> spawn_child(const ChildSpec& spec) {
  SpawnSetup setup;
  if (spec.output == ChildOutput::discard) {
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> argv;
  argv.reserve(spec.arguments.size() + 2);
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const auto& argument : spec.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // glibc reports a failed exec (missing program, no permission, bad
  // format) as the return value, so no child is left to reap then.
  int rc = posix_spawnp(&pid, spec.program.c_str(), &setup.actions, nullptr, argv.data(), environ);
  if (rc != 0) return runtime::Error{os_error_text(rc)};
  return pid;
}

std::optional<int> wait_for_exit(pid_t pid) {
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

void reap_when_done(pid_t pid) {
  g_child_watch_add(pid, [](GPid done, gint, gpointer) { g_spawn_close_pid(done); }, nullptr);
}

}  // namespace dorvi::os
