/*
 * Maps a download's stage to a notice's kind and buttons, keeping no state of its own.
 */
#include "runtime/window/download_notice.h"

namespace dorvi::runtime {

std::optional<DownloadOffer> download_offer(DownloadStage stage, bool dismissed) {
  switch (stage) {
    case DownloadStage::running:
      if (dismissed) return std::nullopt;
      return DownloadOffer{NoticeKind::progress, {DownloadAction::cancel}};
    case DownloadStage::saved:
      return DownloadOffer{NoticeKind::done, {DownloadAction::open, DownloadAction::show_in_folder}};
    case DownloadStage::failed:
      // No buttons still means a notice, unlike the nullopt that a cancelled download gets.
      return DownloadOffer{NoticeKind::failure, {}};
    case DownloadStage::cancelled:
      break;
  }
  return std::nullopt;
}

}  // namespace dorvi::runtime
