// The program's own commands as the application serves them: a table of
// names, each bound to the function that serves it (command_binding.h says
// how the function's parameters are filled; an Application& parameter gets
// the application).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runtime/calls/command_binding.h"

namespace dorvi::runtime {

class Application;

using Command = BoundCommand<Application>;
using CommandTable = std::vector<Command>;

template <class Handler, class... Names>
Command command(std::string name, Handler handler, Names... names) {
  return bind_command<Application>(std::move(name), std::move(handler), names...);
}

}  // namespace dorvi::runtime
