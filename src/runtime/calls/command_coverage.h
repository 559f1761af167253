// Whether the commands a program serves and the permissions it is built
// with agree: a served command that nothing grants cannot be called, and a
// granted command that nothing serves answers "not found".
#pragma once

#include <span>
#include <string>
#include <vector>

#include "runtime/calls/access_policy.h"

namespace dorvi::runtime {

// One line for each disagreement, none when they agree: a served command
// that no permission grants, served twice or also by the runtime; a command
// the program's own permissions grant that neither the program nor the
// runtime serves.
std::vector<std::string> command_coverage_faults(std::span<const std::string> served,
                                                 std::span<const std::string> runtime_operations,
                                                 const AccessControl& access);

}  // namespace dorvi::runtime
