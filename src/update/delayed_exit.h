// Ending the shell shortly after an installer was started, so that the
// installer can replace the running program.
#pragma once

#include "runtime/app/application.h"

namespace dorvi::update {

// Returns at once; about 0.9 s later the application is asked to exit with
// status 0, or the process ends directly if its event loop is already gone.
void start_delayed_exit(runtime::AppHandle app);

}  // namespace dorvi::update
