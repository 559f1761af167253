// The installer file of a download, reached through the descriptors that
// begin opened rather than through its path, which another user may have
// made name something else since.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/result.h"
#include "update/download_slot.h"
#include "update/file_descriptor.h"

namespace dorvi::update {

// Makes `download.file` ready for the next chunk: the file must still be at
// its name in the held folder (a deleted file is not created again), and a
// writer that install closed is opened again. The error text otherwise.
std::optional<std::string> open_for_appending(Download& download);

// Flushes the file to its storage and closes it; 0, or the errno of the
// first failure. File systems may report a failed write only here.
int flush_and_close(FileDescriptor& file);

// Ends writing before the file is started (an executable that is open for
// writing cannot be run). A failed flush or close fails the download for
// good, as a failed write would: its text now, "incomplete download" later.
std::optional<std::string> finish_writing(Download& download);

// The installer's size when its path still leads, through the same folder,
// to the file that was written; "incomplete download" when the file is
// gone, a clear refusal when the file or folder there is another one.
runtime::Result<std::uint64_t> installer_size_at_path(const Download& download);

// The installer opened for starting, through the held folder and without
// following a symbolic link, when it is the file that was written; the
// same refusal as installer_size_at_path otherwise.
runtime::Result<FileDescriptor> open_installer(const Download& download);

// Whether the open file begins with "#!": a script, which its interpreter
// has to read.
bool is_script(const FileDescriptor& file);

// Sets the permission bits to exactly 0755, through the held folder, when
// the file there is still the one written. The error text otherwise, with
// the system's reason.
std::optional<std::string> make_executable(const Download& download);

}  // namespace dorvi::update
