/*
 * Implements the helpers that the update tests share. The scoped types save the earlier state
 * before they change it and put it back in their destructors, so nested scopes must end in reverse
 * order; the file helpers work on whole files.
 */
#include "update_test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <stdexcept>

#include "support/main_loop.h"

namespace dorvi::update::test_support {

using dorvi::test_support::run_main_loop_until;

// Group first: once the uid is no longer root, the gid cannot change.
ScopedEffectiveUser::ScopedEffectiveUser(uid_t uid) : earlier_uid_(::geteuid()), earlier_gid_(::getegid()) {
  // Root comes back first, since changing the group needs it, and the uid is given up last.
  if (::seteuid(0) != 0 || ::setegid(static_cast<gid_t>(uid)) != 0 || ::seteuid(uid) != 0) {
    throw std::runtime_error("cannot act as uid " + std::to_string(uid));
  }
}

ScopedEffectiveUser::~ScopedEffectiveUser() {
  // A destructor cannot report failure, and going on as the wrong user would distort later tests,
  // so the process stops.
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
    // The cast keeps bytes from 0x80 up from being sign-extended over the whole group.
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    // n bytes left give n + 1 characters, and '=' fills up to four: a lone "h" (0x68) becomes
    // "aA==".
    std::size_t characters = std::min<std::size_t>(bytes.size() - i, 3) + 1;
    for (std::size_t c = 0; c < 4; ++c) text.push_back(c < characters ? alphabet[(group >> (18 - 6 * c)) & 63] : '=');
  }
  return text;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  // A missing file reads as an empty string, the same as an empty one.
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
  // Existence is the only condition, so the content may still be incomplete when this returns
  // true.
  return run_main_loop_until([&path] { return std::filesystem::exists(path); });
}

}  // namespace dorvi::update::test_support
