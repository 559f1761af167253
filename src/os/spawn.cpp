#include "os/spawn.h"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>

#include "os/os_error.h"

extern char** environ;

namespace dorvi::os {
namespace {

// posix_spawn attributes and file actions, released on every path.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Every signal number, including the two that glibc keeps for itself and
// leaves out of sigfillset: unnamed, its posix_spawn starts the child with
// those two ignored. The bits are set directly, as sigaddset refuses them.
sigset_t every_signal() {
  sigset_t all;
  sigfillset(&all);
  constexpr int word_bits = 8 * sizeof all.__val[0];
  for (int signal = 1; signal < NSIG; ++signal)
    all.__val[(signal - 1) / word_bits] |= 1UL << ((signal - 1) % word_bits);
  return all;
}

// An ignored signal stays ignored across exec, and so does a blocked one:
// the shell's libraries ignore SIGPIPE, and a child that inherited that
// would not die on a closed pipe as programs expect.
short start_with_default_signals(posix_spawnattr_t& attributes) {
  const sigset_t all = every_signal();
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  return POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
}

// Group 0 makes the child's own pid its group id.
short lead_own_group(posix_spawnattr_t& attributes) {
  posix_spawnattr_setpgroup(&attributes, 0);
  return POSIX_SPAWN_SETPGROUP;
}

}  // namespace

runtime::Result<pid_t> spawn_child(const ChildSpec& spec) {
  SpawnSetup setup;
  short flags = start_with_default_signals(setup.attributes);
  if (spec.own_process_group) flags |= lead_own_group(setup.attributes);
  posix_spawnattr_setflags(&setup.attributes, flags);
  if (spec.output == ChildOutput::discard) {
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // Closed in the child itself, so a descriptor another thread opens
  // without close-on-exec while this runs does not slip through either.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

  std::vector<char*> argv;
  argv.reserve(spec.arguments.size() + 2);
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const auto& argument : spec.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // glibc reports a failed exec (missing program, no permission, bad
  // format) as the return value, so no child is left to reap then.
  int rc = posix_spawnp(&pid, spec.program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  if (rc != 0) return runtime::Error{os_error_text(rc)};
  return pid;
}

void reap_when_done(pid_t pid) {
  g_child_watch_add(pid, [](GPid done, gint, gpointer) { g_spawn_close_pid(done); }, nullptr);
}

}  // namespace dorvi::os
