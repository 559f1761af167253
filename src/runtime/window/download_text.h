// What the window tells the user about a download: the name it proposes,
// the lines and buttons of the notice, and the question before a window
// closes over a running download. Plain text in, plain text out; every
// text a person reads about downloads is made here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/window/download_notice.h"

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
// Why a download was not written to `path`: a folder, a pipe or a device is there.
std::string download_not_a_file_text(const std::string& path);

// A button's label, with its mnemonic.
std::string download_action_label(DownloadAction action);
// Open or Show in Folder could not hand the file at `path` to the desktop.
std::string download_action_failed_text(DownloadAction action, const std::string& path, const std::string& reason);

// Asked before a window closes while `running` (at least one) downloads run.
struct CloseQuestion {
  std::string title;
  std::string detail;
  std::string stop;  // stops them and closes
  std::string keep;  // keeps the window, and them running
};
CloseQuestion running_downloads_question(std::size_t running);

}  // namespace dorvi::runtime
