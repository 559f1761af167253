// The one download in progress, shared by the update commands. It is
// registered empty at start-up; a new download replaces the record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

namespace dorvi::update {

struct Download {
  std::filesystem::path path;
  std::uint64_t total = 0;  // 0 when the page did not say
  std::uint64_t received = 0;
};

struct DownloadSlot {
  std::mutex lock;
  std::optional<Download> record;
};

}  // namespace dorvi::update
