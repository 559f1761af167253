#include "update/install.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>

#include "os/spawn.h"
#include "update/installer_launch.h"
#include "update/path_text.h"

namespace dorvi::update {
namespace {

std::optional<Download> current_download(DownloadSlot& slot) {
  std::lock_guard guard(slot.lock);
  return slot.record;
}

// Failures go unreported here: the start that follows fails with its own
// error.
void make_executable(const std::filesystem::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return;
  while (::chmod(path.c_str(), 0755) != 0 && errno == EINTR) {
  }
}

}  // namespace

runtime::CommandResult update_install(DownloadSlot& slot, const std::function<void()>& start_delayed_exit) {
  auto download = current_download(slot);
  if (!download) return runtime::Error{"no download in progress"};
  struct stat info;
  if (::lstat(download->path.c_str(), &info) != 0 || info.st_size == 0 ||
      static_cast<std::uint64_t>(info.st_size) != download->received) {
    return runtime::Error{"incomplete download"};
  }
  if (download->total != 0 && download->total != download->received) return runtime::Error{"size mismatch"};

  InstallerLaunch launch = installer_launch(download->path);
  if (launch.make_executable) make_executable(download->path);
  auto child = os::spawn_child(launch.child);
  if (!child) return runtime::Error{child.error()};
  os::reap_when_done(*child);
  start_delayed_exit();
  return path_json(download->path);
}

}  // namespace dorvi::update
