// Starting the downloaded installer and letting the shell end so that the
// installer can replace it.
#pragma once

#include <functional>

#include "runtime/json.h"
#include "update/download_slot.h"

namespace dorvi::update {

// Checks that the download is complete, starts the installer without
// waiting for it, then calls `start_delayed_exit`; the installer's path, as
// a JSON string. When the installer cannot be started the shell keeps
// running. The download stays recorded.
runtime::CommandResult update_install(DownloadSlot& slot, const std::function<void()>& start_delayed_exit);

}  // namespace dorvi::update
