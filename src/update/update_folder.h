// The folder that downloaded installers are written to: "dorvi-update" in
// the temporary folder. It is often shared space, so another user must not
// be able to plant or swap the file that we are about to run, nor keep us
// from updating by taking the name first.
#pragma once

#include <filesystem>

#include "runtime/result.h"
#include "update/file_descriptor.h"

namespace dorvi::update {

struct UpdateFolder {
  std::filesystem::path path;
  // Held open, so that what follows works on the folder that was checked,
  // whatever its path comes to name later. A path descriptor (O_PATH): fit
  // for the *at calls and fstat, not for reading the folder.
  FileDescriptor descriptor;
};

// The folder is TMPDIR/dorvi-update whenever TMPDIR is set, even to "" (then
// it is relative to the working directory), else /tmp/dorvi-update. It is
// used only where it is safe for as long as a download lasts: every folder
// from the root down to the one holding it, along its real path, belongs to
// root or to this user and is not writable by others unless sticky, and the
// folder itself is a real directory of this user's that no one else can
// write to. Then its path, too, leads to that folder for as long as only
// root and this user move things, so another program may be handed it. A
// TMPDIR reached through a symbolic link is answered by its real path. A
// folder is judged by what it is before it is used, so one that another
// user keeps private is passed over like any other of theirs, never a
// failure. Otherwise a private place is taken: "dorvi-update-<uid>" beside
// it when only the shared name is taken by someone else, else
// "dorvi-update" in the user's cache folder, whose way is checked the same.
// Fails when no place is safe, naming each folder and why, having created
// none.
runtime::Result<UpdateFolder> prepare_update_folder();

}  // namespace dorvi::update
