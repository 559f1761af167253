// Source of the global command API page script; the shell fills in the
// secret of the run before injecting it.
#pragma once

namespace dorvi::runtime {

extern const char global_api_script[];

}  // namespace dorvi::runtime
