// The names the desktop knows the program by: the Wayland app id and the
// X11 WM_CLASS, with which docks and panels tie the window to its launcher.
#pragma once

#include "runtime/app/app_config.h"

namespace dorvi::runtime {

// Names the program after its identity: the program name (the Wayland app
// id, and the instance part of WM_CLASS) is the identifier, which is also
// the desktop entry's name; the class part of WM_CLASS is the product name,
// which the desktop entry gives as StartupWMClass. Must run before the
// toolkit connects to the window system.
void set_program_identity(const Identity& identity);

}  // namespace dorvi::runtime
