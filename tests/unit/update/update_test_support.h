// Scratch folders, environment and user changes and file helpers for the
// tests that touch the file system; each undoes itself.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/scoped_environment.h"
#include "support/scratch_folder.h"

namespace dorvi::update::test_support {

using dorvi::test_support::ScopedEnvironment;
using dorvi::test_support::ScratchFolder;

// Acts as `uid` (its group the same number) until it ends, then as the
// user before; the real and saved ids stay, so a test run as root can
// be an ordinary user for a while and come back.
class ScopedEffectiveUser {
 public:
  explicit ScopedEffectiveUser(uid_t uid);
  ~ScopedEffectiveUser();
  ScopedEffectiveUser(const ScopedEffectiveUser&) = delete;
  ScopedEffectiveUser& operator=(const ScopedEffectiveUser&) = delete;

 private:
  uid_t earlier_uid_;
  gid_t earlier_gid_;
};

class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::filesystem::path& path);
  ~ScopedWorkingDirectory();
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::filesystem::path earlier_;
};

std::string encode_base64(std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);
void write_script(const std::filesystem::path& path, std::string_view content);
// Waits up to ten seconds, running the main context meanwhile so that
// finished children are reaped.
bool wait_for_file(const std::filesystem::path& path);

}  // namespace dorvi::update::test_support
