// The names the desktop knows the program by: the Wayland app id and the
// X11 WM_CLASS, with which docks and panels tie the window to its launcher.
// The program name (the Wayland app id, and the instance part of WM_CLASS)
// is the identifier, which is also the desktop entry's name; the class part
// of WM_CLASS is the product name, which the desktop entry gives as
// StartupWMClass.
#pragma once

#include "runtime/app/app_config.h"

namespace dorvi::runtime {

// Before the toolkit starts: it reads the name when it connects.
void set_program_name(const Identity& identity);

// After the toolkit has started: starting, it resets the class to the
// program name with a capital.
void set_program_class(const Identity& identity);

}  // namespace dorvi::runtime
