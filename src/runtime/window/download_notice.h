// What the notice says of one download at each moment of it, and what it
// offers the user there. No toolkit in here: a plain decision.
#pragma once

#include <optional>
#include <vector>

#include "runtime/window/notice_bar.h"

namespace dorvi::runtime {

enum class DownloadStage {
  running,    // saving to the file the user chose
  saved,      // all of it is in that file
  failed,     // ended by the network, the disk or the server
  cancelled,  // stopped by the user (or the dialog): nothing left to say
};

enum class DownloadAction { cancel, open, show_in_folder };

struct DownloadOffer {
  NoticeKind kind;
  std::vector<DownloadAction> actions;
};

// The notice for `stage`, or none. A notice the user closed stays closed
// while the download runs; its end is news and shows again, as a browser
// tells of a finished or failed download.
std::optional<DownloadOffer> download_offer(DownloadStage stage, bool dismissed);

}  // namespace dorvi::runtime
