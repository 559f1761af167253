// Whether another user could rename or replace what a folder holds, judged
// for every folder from the root down: one unsafe folder anywhere above
// lets its owner move the whole way below it aside and put their own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "update/file_descriptor.h"

namespace dorvi::update {

// Why entries of a folder with these attributes could be renamed or
// replaced by someone other than root and `user`, or nothing when they
// cannot: it must be a directory of root's or the user's, and writable by
// no one else unless sticky.
std::optional<std::string> unsafe_holder(const struct stat& info, uid_t user);

// The folder at `path` (relative paths from the working directory), opened
// one component at a time from the root without following a symbolic link,
// each judged by unsafe_holder for the effective user. A path descriptor
// (O_PATH) of the folder that was checked.
struct CheckedChain {
  FileDescriptor folder;         // valid when the whole way is safe,
  std::filesystem::path real;    // the real path that was checked
  std::string reason;            // else why the first unsafe folder is not safe,
  std::filesystem::path unsafe;  // that folder, by its real path,
  bool unsafe_is_folder = false; // and whether it is the folder at `path` itself
  int failure = 0;               // or the errno of a failed system call
};
CheckedChain open_checked_chain(const std::filesystem::path& path);

}  // namespace dorvi::update
