#include "update/install.h"

#include <cstdint>
#include <mutex>

#include "os/spawn.h"
#include "update/installer_file.h"
#include "update/installer_launch.h"
#include "update/path_text.h"
#include "update/refused_update.h"

namespace dorvi::update {
namespace {

// What is left to do once the download has been checked: start the file at
// `path`, which was found to be the one written; one that runs itself
// through `program`, the descriptor of the file checked.
struct CheckedInstaller {
  std::filesystem::path path;
  InstallerLaunch launch;
  FileDescriptor program;
  bool script = false;
};

// Under the slot's lock: the checks work on the record's descriptors.
runtime::Result<CheckedInstaller> check_download(Download& download) {
  if (auto failure = finish_writing(download)) return runtime::Error{*failure};
  if (download.write_failed) return runtime::Error{"incomplete download"};
  auto size = installer_size_at_path(download);
  if (!size) return runtime::Error{size.error()};
  if (*size == 0 || *size != download.received) return runtime::Error{"incomplete download"};
  if (download.total != 0 && download.total != download.received) return runtime::Error{"size mismatch"};
  InstallerLaunch launch = installer_launch(download.path);
  if (launch.make_executable) {
    if (auto failure = make_executable(download)) return runtime::Error{*failure};
  }
  CheckedInstaller checked{download.path, std::move(launch), FileDescriptor(), false};
  if (checked.launch.runs_itself) {
    auto program = open_installer(download);
    if (!program) return runtime::Error{program.error()};
    checked.script = is_script(*program);
    checked.program = std::move(*program);
  }
  return checked;
}

}  // namespace

runtime::CommandResult update_install(DownloadSlot& slot, const std::function<void()>& start_delayed_exit) {
  std::filesystem::path folder;
  auto checked = [&slot, &folder]() -> runtime::Result<CheckedInstaller> {
    std::lock_guard guard(slot.lock);
    if (!slot.record) return runtime::Error{"no download in progress"};
    folder = slot.record->path.parent_path();
    return check_download(*slot.record);
  }();
  if (!checked) return refused_update(checked.error(), folder);

  auto child = checked->program.valid()
                   ? os::spawn_child_from(checked->program.get(), checked->launch.child, checked->script)
                   : os::spawn_child(checked->launch.child);
  if (!child) return refused_update(child.error(), folder);
  os::reap_when_done(*child);
  start_delayed_exit();
  return path_json(checked->path);
}

}  // namespace dorvi::update
