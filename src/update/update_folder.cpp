#include "update/update_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "os/os_error.h"
#include "update/folder_chain.h"

namespace dorvi::update {
namespace {

namespace fs = std::filesystem;

constexpr char folder_name[] = "dorvi-update";

bool is_existing_directory(const fs::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir where "already there" counts as success; the error text otherwise.
std::optional<std::string> make_folder(const fs::path& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return std::nullopt;
  return os::os_error_text(errno);
}

// `folder` and every missing folder above it.
std::optional<std::string> make_missing_folders(const fs::path& folder, mode_t mode) {
  fs::path prefix;
  for (const auto& component : folder) {
    prefix /= component;
    // Existing folders are skipped first: some file systems report a lack of
    // write permission before noticing that the folder is already there.
    if (is_existing_directory(prefix)) continue;
    if (auto failure = make_folder(prefix, mode)) return failure;
  }
  return std::nullopt;
}

std::optional<std::string> not_private(const struct stat& info) {
  if (!S_ISDIR(info.st_mode)) return "is not a directory";
  if (info.st_uid != ::geteuid()) return "belongs to another user";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "is writable by other users";
  return std::nullopt;
}

struct Attempt {
  std::optional<UpdateFolder> folder;
  std::string reason;          // why the place is not used
  bool holder_unsafe = false;  // so is every other name in the same holder
  bool failed = false;         // a system call failed: reason is its text
};

Attempt refused(std::string reason, bool holder_unsafe = false) {
  return {std::nullopt, std::move(reason), holder_unsafe, false};
}
Attempt failed(int number) { return {std::nullopt, os::os_error_text(number), false, true}; }

// The entry `name` of the held folder, opened for what it is rather than
// for reading: a folder someone else keeps private must still be seen to be
// theirs. A symbolic link in its place fails with ENOTDIR.
FileDescriptor open_entry(const FileDescriptor& holder, const std::string& name) {
  return FileDescriptor(::openat(holder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Why the way to `holder` is not safe, naming the folder at fault.
std::string chain_refusal(const fs::path& holder, const CheckedChain& chain) {
  if (chain.unsafe_is_folder) return "the folder holding it, " + holder.string() + ", " + chain.reason;
  return "a folder above it, " + chain.unsafe.string() + ", " + chain.reason;
}

// The holder as the page is told it: as given, unless a symbolic link on
// the way made it name another folder than it reads, which the real path
// then names for good.
fs::path holder_path(const fs::path& given, const fs::path& real) {
  std::error_code unknown;
  fs::path lexical = (given.empty() ? fs::current_path(unknown) : fs::absolute(given, unknown)).lexically_normal();
  if (!lexical.has_filename() && lexical.has_parent_path() && lexical != lexical.root_path()) {
    lexical = lexical.parent_path();
  }
  return lexical == real ? given : real;
}

// `holder`/`name`, made private to this user if missing, when it is safe
// all the way from the root; nothing is created in an unsafe holder.
Attempt try_place(const fs::path& holder, const std::string& name) {
  CheckedChain chain = open_checked_chain(holder);
  if (chain.failure) return failed(chain.failure);
  if (!chain.folder.valid()) return refused(chain_refusal(holder, chain), true);
  FileDescriptor holder_fd = std::move(chain.folder);
  struct stat info;
  FileDescriptor folder_fd = open_entry(holder_fd, name);
  if (!folder_fd.valid() && errno == ENOENT) {
    if (::mkdirat(holder_fd.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return failed(errno);
    folder_fd = open_entry(holder_fd, name);
  }
  if (!folder_fd.valid()) {
    if (errno == ELOOP || errno == ENOTDIR) return refused("is not a directory");
    return failed(errno);
  }
  if (::fstat(folder_fd.get(), &info) != 0) return failed(errno);
  if (auto reason = not_private(info)) return refused(*reason);
  // What follows works through this descriptor only as the folder of
  // openat, fstatat and fchmodat, which a path descriptor serves.
  return {UpdateFolder{holder_path(holder, chain.real) / name, std::move(folder_fd)}, "", false, false};
}

fs::path temp_directory() {
  const char* temp = std::getenv("TMPDIR");
  return temp ? temp : "/tmp";
}

// XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
std::optional<fs::path> cache_directory() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return fs::path(cache);
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return fs::path(home) / ".cache";
  return std::nullopt;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

}  // namespace

runtime::Result<UpdateFolder> prepare_update_folder() {
  fs::path temp = temp_directory();
  if (auto failure = make_missing_folders(temp, 0777)) return runtime::Error{*failure};
  Attempt shared = try_place(temp, folder_name);
  if (shared.folder) return std::move(*shared.folder);
  if (shared.failed) return runtime::Error{shared.reason};
  std::vector<std::string> refusals{(temp / folder_name).string() + ": " + shared.reason};

  // Same safe holder, a name of our own: someone else taking the shared
  // name must not stop our updates.
  if (!shared.holder_unsafe) {
    std::string own_name = std::string(folder_name) + "-" + std::to_string(::geteuid());
    Attempt own = try_place(temp, own_name);
    if (own.folder) return std::move(*own.folder);
    refusals.push_back((temp / own_name).string() + ": " + own.reason);
  }
  if (auto cache = cache_directory()) {
    // The user's own folder; made private when missing, as its standard asks.
    auto failure = make_missing_folders(*cache, 0700);
    Attempt cached = failure ? refused(*failure) : try_place(*cache, folder_name);
    if (cached.folder) return std::move(*cached.folder);
    refusals.push_back((*cache / folder_name).string() + ": " + cached.reason);
  }
  return runtime::Error{"no safe update folder: " + joined(refusals)};
}

}  // namespace dorvi::update
