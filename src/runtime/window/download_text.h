// What the window tells the user about a download: the name it proposes
// and the lines of the notice. Plain text in, plain text out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dorvi::runtime {

// The file name to propose for what the server or page suggested: its last
// path component, never empty, never "." or "..", never hidden.
std::string proposed_file_name(std::string_view suggested);

// How far a download has come, in whole percent when its size is known,
// else in whole megabytes: the notice changes only when this does.
std::uint64_t progress_step(std::uint64_t received, std::uint64_t total);

std::string download_progress_text(const std::string& name, std::uint64_t received, std::uint64_t total);
std::string download_done_text(const std::string& path);
std::string download_failed_text(const std::string& name, const std::string& reason);

}  // namespace dorvi::runtime
