// Starting child processes directly, never through a command shell: the
// program is found on PATH and each argument is passed alone.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "runtime/result.h"

namespace dorvi::os {

enum class ChildOutput {
  inherit,  // standard output and error are the shell's own
  discard,  // both go to the null device
};

struct ChildSpec {
  std::string program;  // a name looked up on PATH, or a path
  std::vector<std::string> arguments;
  ChildOutput output = ChildOutput::inherit;
  // Leads a process group of its own, so that it can be killed together
  // with whatever it starts; otherwise it joins the shell's.
  bool own_process_group = false;
};

// Starts the child; standard input, environment and working directory are
// inherited. The child starts clean of the shell's own state: every signal
// at its default disposition, none blocked, and no descriptor but 0 to 2,
// whatever the shell's libraries left open without close-on-exec. Fails
// with the operating-system error text, including when the program cannot
// be executed.
runtime::Result<pid_t> spawn_child(const ChildSpec& spec);

// Starts the program open at the descriptor `program` (opened on the file
// itself, O_RDONLY or O_PATH), so that no path is looked up again between
// the caller's check of the file and its start; spec.program is only its
// argv[0]. The child starts as clean as spawn_child's. A script is run by
// its interpreter, which the kernel hands /dev/fd/3 to read it through, so
// for a script (`is_script`) that one descriptor stays open in the child;
// closed on exec, the start would fail with ENOENT.
runtime::Result<pid_t> spawn_child_from(int program, const ChildSpec& spec, bool is_script);

// Lets the child run on; the main loop reaps it when it ends, so that no
// zombie is left behind.
void reap_when_done(pid_t pid);

}  // namespace dorvi::os
