/*
 * Makes the translated texts about downloads and the file name the save dialog starts with. Names,
 * paths and reasons pass through isolated() before they enter a translated sentence, and counts
 * are written in the locale's digits. The percent in the progress line comes from progress_step,
 * which callers also use to tell whether the line has changed.
 */
#include "runtime/window/download_text.h"

#include <glib/gi18n.h>

#include "runtime/path_component.h"
#include "runtime/window/shown_text.h"

namespace dorvi::runtime {

std::string proposed_file_name(std::string_view suggested) {
  std::string name(last_path_component(suggested));
  // NULs go before the trimming, so one in front of a dot cannot shield it: NUL followed by
  // ".notes" ends as "notes".
  std::erase(name, '\0');
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // A component of nothing but dots and spaces is trimmed to nothing and becomes "download".
  return name.empty() ? "download" : name;
}

std::uint64_t progress_step(std::uint64_t received, std::uint64_t total) {
  constexpr std::uint64_t megabyte = 1000 * 1000;
  // A total of 0 means the size is unknown: 2,500,000 bytes received gives step 2. This also keeps
  // the division below from dividing by zero.
  if (total == 0) return received / megabyte;
  // Rounds down, so 999 of 1000 bytes is 99. More bytes than announced still give 100.
  return received >= total ? 100 : received * 100 / total;
}

std::string download_progress_text(const std::string& name, std::uint64_t received, std::uint64_t total) {
  Digits digits = locale_digits();
  std::string shown = isolated(name);
  if (total == 0)
    /* TRANSLATORS: a download of unknown size: the file's name, what came so far */
    return formatted(_("Downloading %1$s: %2$s"), shown.c_str(), size_text(received, digits).c_str());
  /* TRANSLATORS: the file's name, the whole percent done, the file's size */
  return formatted(_("Downloading %1$s: %2$s %% of %3$s"), shown.c_str(),
                   number_text(progress_step(received, total), digits).c_str(), size_text(total, digits).c_str());
}

std::string download_done_text(const std::string& path) { return formatted(_("Saved %s"), isolated(path).c_str()); }

std::string download_failed_text(const std::string& name, const std::string& reason) {
  /* TRANSLATORS: the file's name, then why it failed (often the system's own words) */
  return formatted(_("Download of %1$s failed: %2$s"), isolated(name).c_str(), isolated(reason).c_str());
}

std::string download_not_a_file_text(const std::string& path) {
  return formatted(_("%s is not a file it can replace"), isolated(path).c_str());
}

std::string download_action_label(DownloadAction action) {
  switch (action) {
    case DownloadAction::cancel:
      return _("_Cancel");
    case DownloadAction::open:
      return _("_Open");
    case DownloadAction::show_in_folder:
      return _("Show in _Folder");
  }
  // Reached only by a value outside the enum, as each action returns above.
  return "";
}

std::string download_action_failed_text(DownloadAction action, const std::string& path, const std::string& reason) {
  if (action == DownloadAction::show_in_folder)
    return formatted(_("Could not show %1$s in its folder: %2$s"), isolated(path).c_str(), isolated(reason).c_str());
  // Every action but show_in_folder gets this wording, so a new action would need its own branch.
  return formatted(_("Could not open %1$s: %2$s"), isolated(path).c_str(), isolated(reason).c_str());
}

CloseQuestion running_downloads_question(std::size_t running) {
  // ngettext picks the plural form from this number, since some languages use different forms for
  // 2 and 5. The text shows it through %s because number_text has already written the digits.
  auto count = static_cast<unsigned long>(running);
  if (running > 1)
    return {formatted(ngettext("%s download is still running", "%s downloads are still running", count),
                      number_text(running, locale_digits()).c_str()),
            _("Closing the window stops them, and what they saved so far is removed."),
            _("_Stop the downloads and close"), _("_Keep downloading")};
  return {_("A download is still running"), _("Closing the window stops it, and what it saved so far is removed."),
          _("_Stop the download and close"), _("_Keep downloading")};
}

}  // namespace dorvi::runtime
