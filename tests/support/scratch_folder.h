// A folder of one test's own under the temporary folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace dorvi::test_support {

// Made fresh and empty, named by its real path (a temporary folder behind a
// symbolic link is resolved, so paths the system reports back compare
// equal), and removed with all it holds when it ends.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view prefix = "dorvi-test");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace dorvi::test_support
