// Starting child processes directly, never through a command shell: the
// program is found on PATH and each argument is passed alone.
#pragma once

#include <sys/types.h>

#include <optional>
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
};

// Starts the child; standard input, environment and working directory are
// inherited. Fails with the operating-system error text, including when the
// program cannot be executed.
runtime::Result<pid_t> spawn_child(const ChildSpec& spec);

// Waits for the child; its exit code when it exited normally.
std::optional<int> wait_for_exit(pid_t pid);

// Lets the child run on; the main loop reaps it when it ends, so that no
// zombie is left behind.
void reap_when_done(pid_t pid);

}  // namespace dorvi::os
