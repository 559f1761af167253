// The one download in progress, shared by the update commands. It is
// registered empty at start-up; a new download replaces the record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "update/file_descriptor.h"
#include "update/file_identity.h"

namespace dorvi::update {

struct Download {
  std::filesystem::path path;
  std::uint64_t total = 0;  // 0 when the page did not say
  std::uint64_t received = 0;
  // From begin on the download works on the folder and file it created, not
  // on whatever their paths name later: both are held open, and the file's
  // identity is what install compares the path with.
  FileDescriptor folder;
  FileDescriptor file;  // for appending; closed by install, reopened by a later chunk
  FileIdentity identity;
  bool write_failed = false;  // a flush or close failed: the bytes on disk are not trusted
  bool refusal_logged = false;  // a piece was refused, and the log told why
};

struct DownloadSlot {
  std::mutex lock;
  std::optional<Download> record;
};

}  // namespace dorvi::update
