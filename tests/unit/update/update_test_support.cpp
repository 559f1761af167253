#include "update_test_support.h"

#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <stdexcept>
#include <thread>

namespace dorvi::update::test_support {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dorvi-update-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnvironment::ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
  if (const char* earlier = std::getenv(name)) earlier_ = earlier;
  ::setenv(name, value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (earlier_) {
    ::setenv(name_, earlier_->c_str(), 1);
  } else {
    ::unsetenv(name_);
  }
}

// Group first: once the uid is no longer root, the gid cannot change.
ScopedEffectiveUser::ScopedEffectiveUser(uid_t uid) : earlier_uid_(::geteuid()), earlier_gid_(::getegid()) {
  if (::seteuid(0) != 0 || ::setegid(static_cast<gid_t>(uid)) != 0 || ::seteuid(uid) != 0) {
    throw std::runtime_error("cannot act as uid " + std::to_string(uid));
  }
}

ScopedEffectiveUser::~ScopedEffectiveUser() {
  if (::seteuid(0) != 0 || ::setegid(earlier_gid_) != 0 || ::seteuid(earlier_uid_) != 0) std::abort();
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::filesystem::path& path)
    : earlier_(std::filesystem::current_path()) {
  std::filesystem::current_path(path);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() { std::filesystem::current_path(earlier_); }

std::string encode_base64(std::string_view bytes) {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    std::size_t characters = std::min<std::size_t>(bytes.size() - i, 3) + 1;
    for (std::size_t c = 0; c < 4; ++c) text.push_back(c < characters ? alphabet[(group >> (18 - 6 * c)) & 63] : '=');
  }
  return text;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

void write_script(const std::filesystem::path& path, std::string_view content) {
  write_file(path, content);
  std::filesystem::permissions(path, std::filesystem::perms(0755));
}

bool wait_for_file(const std::filesystem::path& path) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (std::filesystem::exists(path)) return true;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace dorvi::update::test_support
