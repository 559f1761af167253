// The file a download is written to, made safe before WebKit is given it.
// WebKit writes into "<file>.wkdownload" beside the chosen file and renames
// it over that file at the end, opening both paths as they are: a link at
// either would have the download empty or fill the file it points to. What
// is there is looked at without following links. At the chosen path, which
// the save dialog has asked to replace, a link goes (the link itself, never
// what it points to) and the download gets a new file in its place; beside
// it, where the user was asked nothing, only a file is replaced. Anything
// else is refused. Only the user writes in the folder they chose, so
// nothing can put a link back in between.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace dorvi::runtime {

enum class SaveTargetRole {
  chosen,        // the file the user chose
  intermediate,  // WebKit's file beside it while the download runs
};

enum class SaveTargetStep {
  write,        // nothing there, or a file to replace
  remove_link,  // a symbolic link, to go before the download is written
  refuse,       // a folder, a pipe, a socket, a device; a link beside it
};

// What to do about what lstat() found (`mode`), or about nothing there.
SaveTargetStep save_target_step(SaveTargetRole role, std::optional<mode_t> mode);

// Where WebKit writes a download to `path` while it runs.
std::string intermediate_path(const std::string& path);

// Readies `path` and the file beside it for a download; the reason why
// not, for the user, when it must not be written there.
std::optional<std::string> clear_save_target(const std::string& path);

}  // namespace dorvi::runtime
