#include "update/folder_chain.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace dorvi::update {
namespace {

namespace fs = std::filesystem;

CheckedChain refused(const fs::path& folder, std::string reason, bool is_folder) {
  return {FileDescriptor(), {}, std::move(reason), folder, is_folder, 0};
}
CheckedChain failed(int number) { return {FileDescriptor(), {}, "", {}, false, number}; }

// Symbolic links resolved, so that each component met below is a real one.
std::optional<fs::path> real_path(const fs::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.empty() ? "." : path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::nullopt;
  return fs::path(resolved.get());
}

}  // namespace

std::optional<std::string> unsafe_holder(const struct stat& info, uid_t user) {
  if (!S_ISDIR(info.st_mode)) return "is not a directory";
  if (info.st_uid != 0 && info.st_uid != user) return "belongs to another user";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
    return "is writable by other users without the sticky bit";
  }
  return std::nullopt;
}

CheckedChain open_checked_chain(const fs::path& path) {
  auto real = real_path(path);
  if (!real) return failed(errno);
  const uid_t user = ::geteuid();
  // O_PATH: a folder we may pass through but not list will do.
  FileDescriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return failed(errno);
  fs::path reached = "/";
  for (auto component = std::next(real->begin()); ; ++component) {
    struct stat info;
    if (::fstat(folder.get(), &info) != 0) return failed(errno);
    const bool last = component == real->end();
    if (auto reason = unsafe_holder(info, user)) return refused(reached, *reason, last);
    if (last) break;
    FileDescriptor next(::openat(folder.get(), component->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const int open_error = errno;
    reached /= *component;
    // A symbolic link put there since the path was resolved.
    if (!next.valid() && (open_error == ELOOP || open_error == ENOTDIR)) {
      return refused(reached, "is not a directory", std::next(component) == real->end());
    }
    if (!next.valid()) return failed(open_error);
    folder = std::move(next);
  }
  return {std::move(folder), std::move(*real), "", {}, false, 0};
}

}  // namespace dorvi::update
