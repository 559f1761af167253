// Running a child to its end without holding up the main loop: the loop
// reports how it ended, and a child that overstays its time limit is killed
// and reaped. The child leads a process group of its own, and the kill
// takes the whole group, so nothing it started outlives it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "os/spawn.h"
#include "runtime/result.h"

namespace dorvi::os {

struct ChildEnd {
  bool over_time = false;          // killed at the time limit
  std::optional<int> exit_code;    // set when it exited on its own
};

// Gets the end of the child, or the error text when it could not start.
using ChildDone = std::function<void(runtime::Result<ChildEnd>)>;

// Starts the child and returns at once. `done` runs later on the default
// main context, exactly once, after the child has been reaped; when the
// child cannot start it runs from an idle callback, so callers see one
// order of events either way.
void run_child(const ChildSpec& spec, std::chrono::milliseconds time_limit, ChildDone done);

}  // namespace dorvi::os
