// The folder that downloaded installers are written to: "dorvi-update" in
// the temporary folder. It is shared space, so another user must not be
// able to plant or swap the file that we are about to run.
#pragma once

#include <filesystem>

#include "runtime/result.h"

namespace dorvi::update {

// The folder is TMPDIR/dorvi-update whenever TMPDIR is set, even to "" (then
// it is relative to the working directory), else /tmp/dorvi-update.
// Creates the folder's missing parents, then the folder itself as private to
// this user, and fails unless it really is: a directory, not a symbolic
// link, owned by the effective user and writable by no one else.
runtime::Result<std::filesystem::path> prepare_update_folder();

}  // namespace dorvi::update
