#include "update/installer_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/os_error.h"
#include "update/path_text.h"

namespace dorvi::update {
namespace {

constexpr int append_flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC;

std::string replaced(const std::string& what, const std::filesystem::path& path) {
  return what + " " + valid_utf8(path.native()) + " was moved or replaced after the download began";
}

std::string name_of(const Download& download) { return download.path.filename().native(); }

}  // namespace

std::optional<std::string> open_for_appending(Download& download) {
  struct stat info;
  if (::fstatat(download.folder.get(), name_of(download).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return os::os_error_text(errno);
  }
  if (!S_ISREG(info.st_mode) || identity_of(info) != download.identity) {
    return replaced("installer file", download.path);
  }
  if (download.file.valid()) return std::nullopt;
  FileDescriptor file(::openat(download.folder.get(), name_of(download).c_str(), append_flags));
  if (!file.valid()) return os::os_error_text(errno);
  if (::fstat(file.get(), &info) != 0) return os::os_error_text(errno);
  if (identity_of(info) != download.identity) return replaced("installer file", download.path);
  download.file = std::move(file);
  return std::nullopt;
}

int flush_and_close(FileDescriptor& file) {
  int flushed = ::fdatasync(file.get()) == 0 ? 0 : errno;
  int closed = file.close();
  return flushed ? flushed : closed;
}

std::optional<std::string> finish_writing(Download& download) {
  if (!download.file.valid()) return std::nullopt;
  if (int failure = flush_and_close(download.file)) {
    download.write_failed = true;
    return os::os_error_text(failure);
  }
  return std::nullopt;
}

runtime::Result<std::uint64_t> installer_size_at_path(const Download& download) {
  std::filesystem::path folder = download.path.parent_path();
  struct stat folder_at_path;
  struct stat held;
  if (::lstat(folder.empty() ? "." : folder.c_str(), &folder_at_path) != 0 ||
      ::fstat(download.folder.get(), &held) != 0 || identity_of(folder_at_path) != identity_of(held)) {
    return runtime::Error{replaced("update folder", folder)};
  }
  struct stat at_path;
  if (::lstat(download.path.c_str(), &at_path) != 0) return runtime::Error{"incomplete download"};
  if (!S_ISREG(at_path.st_mode) || identity_of(at_path) != download.identity) {
    return runtime::Error{replaced("installer file", download.path)};
  }
  return static_cast<std::uint64_t>(at_path.st_size);
}

runtime::Result<FileDescriptor> open_installer(const Download& download) {
  FileDescriptor file(::openat(download.folder.get(), name_of(download).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) return runtime::Error{os::os_error_text(errno)};
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return runtime::Error{os::os_error_text(errno)};
  if (!S_ISREG(info.st_mode) || identity_of(info) != download.identity) {
    return runtime::Error{replaced("installer file", download.path)};
  }
  return file;
}

bool is_script(const FileDescriptor& file) {
  char start[2];
  ssize_t got;
  while ((got = ::pread(file.get(), start, sizeof start, 0)) < 0 && errno == EINTR) {
  }
  return got == 2 && start[0] == '#' && start[1] == '!';
}

std::optional<std::string> make_executable(const Download& download) {
  auto refused = [&download](int number) {
    return "cannot make installer file " + valid_utf8(download.path.native()) +
           " executable: " + os::os_error_text(number);
  };
  struct stat info;
  if (::fstatat(download.folder.get(), name_of(download).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return refused(errno);
  }
  if (!S_ISREG(info.st_mode) || identity_of(info) != download.identity) {
    return replaced("installer file", download.path);
  }
  int result;
  while ((result = ::fchmodat(download.folder.get(), name_of(download).c_str(), 0755, 0)) != 0 && errno == EINTR) {
  }
  if (result != 0) return refused(errno);
  return std::nullopt;
}

}  // namespace dorvi::update
