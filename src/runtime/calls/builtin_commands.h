// The runtime's own operations that pages may call ("app.version",
// "event.listen", "window.title", ...), where the access policy allows.
#pragma once

#include <string>
#include <vector>

#include "runtime/calls/call.h"

namespace dorvi::runtime {

class Application;

// Runs the operation named by the call and answers it; false when the
// runtime offers no operation of that name.
bool run_builtin_command(Application& app, Call& call);

// The names of those operations.
std::vector<std::string> builtin_command_names();

}  // namespace dorvi::runtime
