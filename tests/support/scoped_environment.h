// Environment changes that last as long as a test, or a part of one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace dorvi::test_support {

// Sets an environment variable and, when it ends, restores its earlier
// value or its absence. Guards of one variable nest: each restores what
// the one before it set.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> earlier_;
};

// PATH as it is now with `folder` searched first, so a program put there
// stands in for an installed one of the same name.
std::string path_searching_first(const std::filesystem::path& folder);

}  // namespace dorvi::test_support
