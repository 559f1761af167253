#include "runtime/window/download_target.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/window/download_text.h"

namespace dorvi::runtime {
namespace {

// Clears the way at `path` for `role`; the reason when it cannot be.
std::optional<std::string> clear(SaveTargetRole role, const std::string& path) {
  struct stat info {};
  std::optional<mode_t> mode;
  if (lstat(path.c_str(), &info) == 0)
    mode = info.st_mode;
  else if (errno != ENOENT)
    return std::string(g_strerror(errno));
  switch (save_target_step(role, mode)) {
    case SaveTargetStep::write:
      return std::nullopt;
    case SaveTargetStep::remove_link:
      if (unlink(path.c_str()) != 0 && errno != ENOENT) return std::string(g_strerror(errno));
      return std::nullopt;
    case SaveTargetStep::refuse:
      break;
  }
  return download_not_a_file_text(path);
}

}  // namespace

SaveTargetStep save_target_step(SaveTargetRole role, std::optional<mode_t> mode) {
  if (!mode || S_ISREG(*mode)) return SaveTargetStep::write;
  if (S_ISLNK(*mode) && role == SaveTargetRole::chosen) return SaveTargetStep::remove_link;
  return SaveTargetStep::refuse;
}

std::string intermediate_path(const std::string& path) { return path + ".wkdownload"; }

// The file beside first: refused there, the chosen one is left as it was.
std::optional<std::string> clear_save_target(const std::string& path) {
  if (auto reason = clear(SaveTargetRole::intermediate, intermediate_path(path))) return reason;
  return clear(SaveTargetRole::chosen, path);
}

}  // namespace dorvi::runtime
