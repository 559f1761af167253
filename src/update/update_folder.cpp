#include "update/update_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "os/os_error.h"

namespace dorvi::update {
namespace {

bool is_existing_directory(const std::filesystem::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir where "already there" counts as success; the error text otherwise.
std::optional<std::string> make_folder(const std::filesystem::path& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return std::nullopt;
  return os::os_error_text(errno);
}

std::optional<std::string> make_missing_parents(const std::filesystem::path& folder) {
  std::filesystem::path prefix;
  for (const auto& component : folder.parent_path()) {
    prefix /= component;
    // Existing folders are skipped first: some file systems report a lack of
    // write permission before noticing that the folder is already there.
    if (is_existing_directory(prefix)) continue;
    if (auto failure = make_folder(prefix, 0777)) return failure;
  }
  return std::nullopt;
}

bool is_private_directory(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::filesystem::path update_folder_path() {
  const char* temp = std::getenv("TMPDIR");
  return std::filesystem::path(temp ? temp : "/tmp") / "dorvi-update";
}

}  // namespace

runtime::Result<std::filesystem::path> prepare_update_folder() {
  std::filesystem::path folder = update_folder_path();
  if (auto failure = make_missing_parents(folder)) return runtime::Error{*failure};
  if (auto failure = make_folder(folder, 0700)) return runtime::Error{*failure};
  struct stat info;
  if (::lstat(folder.c_str(), &info) != 0) return runtime::Error{os::os_error_text(errno)};
  if (!is_private_directory(info)) {
    return runtime::Error{"update folder " + folder.string() + " is not a private directory of this user"};
  }
  return folder;
}

}  // namespace dorvi::update
