// How a downloaded installer is started, by the kind its name ends with.
#pragma once

#include <filesystem>

#include "os/spawn.h"

namespace dorvi::update {

struct InstallerLaunch {
  os::ChildSpec child;
  bool make_executable = false;  // the download arrives without execute permission
  // The downloaded file is the program: started through the descriptor of
  // the checked file, child.program being only its argv[0].
  bool runs_itself = false;
};

// .exe/.msi run themselves silently as an update; an .AppImage runs itself;
// anything else is handed to the desktop's opener, xdg-open.
InstallerLaunch installer_launch(const std::filesystem::path& installer);

}  // namespace dorvi::update
