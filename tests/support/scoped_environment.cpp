/*
 * Saves a variable's value on construction and puts it back on destruction.
 */
#include "support/scoped_environment.h"

#include <stdlib.h>

#include <utility>

namespace dorvi::test_support {

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
  // Copied before setenv, which may invalidate the pointer getenv gave.
  if (const char* earlier = ::getenv(name_.c_str())) earlier_ = earlier;
  ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (earlier_) {
    ::setenv(name_.c_str(), earlier_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

std::string path_searching_first(const std::filesystem::path& folder) {
  const char* path = ::getenv("PATH");
  // With PATH unset no colon is added, since an empty entry means the current directory.
  return path ? folder.string() + ":" + path : folder.string();
}

}  // namespace dorvi::test_support
