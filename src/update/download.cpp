#include "update/download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "os/os_error.h"
#include "runtime/calls/base64.h"
#include "update/installer_file.h"
#include "update/installer_name.h"
#include "update/path_text.h"
#include "update/refused_update.h"
#include "update/update_folder.h"

namespace dorvi::update {
namespace {

// O_NOFOLLOW: a symbolic link at the installer's name must not redirect
// what we write.
constexpr int create_flags = O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC;

// 0 on success, else the errno of the failed write.
int write_all(const FileDescriptor& file, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Only the first failed piece of a download is logged: the page may go on
// sending the rest.
runtime::Error refused_piece(Download& download, std::string reason) {
  if (download.refusal_logged) return runtime::Error{std::move(reason)};
  download.refusal_logged = true;
  return refused_update(std::move(reason), download.path.parent_path());
}

}  // namespace

runtime::CommandResult update_begin(DownloadSlot& slot, std::string_view filename,
                                    std::optional<std::uint64_t> total) {
  auto installer = clean_installer_name(filename);
  if (!installer) return refused_update(installer.error());
  auto folder = prepare_update_folder();
  if (!folder) return refused_update(folder.error());
  FileDescriptor file(::openat(folder->descriptor.get(), installer->name.c_str(), create_flags, 0666));
  if (!file.valid()) return refused_update(os::os_error_text(errno), folder->path);
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return refused_update(os::os_error_text(errno), folder->path);

  Download download;
  download.path = folder->path / installer->name;
  download.total = total.value_or(0);
  download.folder = std::move(folder->descriptor);
  download.file = std::move(file);
  download.identity = identity_of(info);
  runtime::Json answer = path_json(download.path);
  {
    std::lock_guard guard(slot.lock);
    slot.record = std::move(download);
  }
  return answer;
}

runtime::Result<Progress> update_chunk(DownloadSlot& slot, std::string_view data) {
  auto bytes = runtime::decode_base64(data);
  if (!bytes) return runtime::Error{"bad base64"};
  Progress progress;
  {
    std::lock_guard guard(slot.lock);
    if (!slot.record) return runtime::Error{"no download in progress"};
    Download& download = *slot.record;
    if (auto failure = open_for_appending(download)) return refused_piece(download, *failure);
    if (int failure = write_all(download.file, *bytes)) return refused_piece(download, os::os_error_text(failure));
    download.received += bytes->size();
    progress.received = download.received;
    progress.total = download.total;
  }
  progress.percent = progress_percent(progress.received, progress.total);
  return progress;
}

}  // namespace dorvi::update
