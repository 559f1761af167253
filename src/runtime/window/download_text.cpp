#include "runtime/window/download_text.h"

#include "runtime/glib_ptr.h"

namespace dorvi::runtime {
namespace {

std::string size_text(std::uint64_t bytes) { return take_string(g_format_size(bytes)); }

}  // namespace

std::string proposed_file_name(std::string_view suggested) {
  auto slash = suggested.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
  std::erase(name, '\0');
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name.empty() ? "download" : name;
}

std::uint64_t progress_step(std::uint64_t received, std::uint64_t total) {
  constexpr std::uint64_t megabyte = 1000 * 1000;
  if (total == 0) return received / megabyte;
  return received >= total ? 100 : received * 100 / total;
}

std::string download_progress_text(const std::string& name, std::uint64_t received, std::uint64_t total) {
  std::string text = "Downloading " + name + ": ";
  if (total == 0) return text + size_text(received);
  return text + std::to_string(progress_step(received, total)) + " % of " + size_text(total);
}

std::string download_done_text(const std::string& path) { return "Saved " + path; }

std::string download_failed_text(const std::string& name, const std::string& reason) {
  return "Download of " + name + " failed: " + reason;
}

std::string download_not_a_file_text(const std::string& path) { return path + " is not a file it can replace"; }

std::string download_action_label(DownloadAction action) {
  switch (action) {
    case DownloadAction::cancel:
      return "_Cancel";
    case DownloadAction::open:
      return "_Open";
    case DownloadAction::show_in_folder:
      return "Show in _Folder";
  }
  return "";
}

std::string download_action_failed_text(DownloadAction action, const std::string& path, const std::string& reason) {
  if (action == DownloadAction::show_in_folder) return "Could not show " + path + " in its folder: " + reason;
  return "Could not open " + path + ": " + reason;
}

CloseQuestion running_downloads_question(std::size_t running) {
  if (running > 1)
    return {std::to_string(running) + " downloads are still running",
            "Closing the window stops them, and what they saved so far is removed.", "_Stop the downloads and close",
            "_Keep downloading"};
  return {"A download is still running", "Closing the window stops it, and what it saved so far is removed.",
          "_Stop the download and close", "_Keep downloading"};
}

}  // namespace dorvi::runtime
