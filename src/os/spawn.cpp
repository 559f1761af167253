#include "os/spawn.h"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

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

std::vector<char*> argument_vector(const ChildSpec& spec) {
  std::vector<char*> argv;
  argv.reserve(spec.arguments.size() + 2);
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const auto& argument : spec.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// In the forked child: tells the parent why the start failed, and ends.
[[noreturn]] void report_and_end(int report) {
  int failure = errno;
  while (::write(report, &failure, sizeof failure) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// In the forked child, where only async-signal-safe calls may run (the
// shell has other threads): sets up the clean start, then executes the
// program; the errno of what failed goes to `report`, closed on exec.
[[noreturn]] void exec_from(int program, char** argv, ChildOutput output, bool is_script, int report) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &default_action, nullptr);
  if (output == ChildOutput::discard) {
    int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0 || ::dup2(null, STDERR_FILENO) < 0) report_and_end(report);
    if (null > STDERR_FILENO) ::close(null);
  }
  // The program at descriptor 3 (a script's interpreter is told /dev/fd/3),
  // the report at 4, and nothing else. Both are moved above those places
  // first, so that neither dup2 overwrites the other.
  constexpr int program_at = STDERR_FILENO + 1;
  constexpr int report_at = program_at + 1;
  int moved_program = ::fcntl(program, F_DUPFD, report_at + 1);
  if (moved_program < 0) report_and_end(report);
  int moved_report = ::fcntl(report, F_DUPFD, report_at + 1);
  if (moved_report < 0) report_and_end(report);
  if (::dup2(moved_report, report_at) < 0) report_and_end(moved_report);
  if (::dup2(moved_program, program_at) < 0) report_and_end(report_at);
  ::close_range(report_at + 1, UINT_MAX, 0);
  ::fcntl(report_at, F_SETFD, FD_CLOEXEC);
  ::fcntl(program_at, F_SETFD, is_script ? 0 : FD_CLOEXEC);
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ::fexecve(program_at, argv, environ);
  report_and_end(report_at);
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

  std::vector<char*> argv = argument_vector(spec);

  pid_t pid = 0;
  // glibc reports a failed exec (missing program, no permission, bad
  // format) as the return value, so no child is left to reap then.
  int rc = posix_spawnp(&pid, spec.program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  if (rc != 0) return runtime::Error{os_error_text(rc)};
  return pid;
}

runtime::Result<pid_t> spawn_child_from(int program, const ChildSpec& spec, bool is_script) {
  std::vector<char*> argv = argument_vector(spec);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return runtime::Error{os_error_text(errno)};
  // Blocked across the fork, so that none of the shell's handlers runs in
  // the child before it has set every signal to its default.
  sigset_t all = every_signal();
  sigset_t earlier;
  ::pthread_sigmask(SIG_SETMASK, &all, &earlier);
  pid_t pid = ::fork();
  if (pid == 0) exec_from(program, argv.data(), spec.output, is_script, report[1]);
  int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &earlier, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return runtime::Error{os_error_text(fork_error)};
  }
  // Nothing to read once the exec succeeded: the pipe closed with it.
  int failure = 0;
  ssize_t got;
  while ((got = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got != static_cast<ssize_t>(sizeof failure)) return pid;
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return runtime::Error{os_error_text(failure)};
}

void reap_when_done(pid_t pid) {
  g_child_watch_add(pid, [](GPid done, gint, gpointer) { g_spawn_close_pid(done); }, nullptr);
}

}  // namespace dorvi::os
