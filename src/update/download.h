// Receiving an installer from the page: update_begin names the file,
// update_chunk appends base64-encoded pieces of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/json.h"
#include "runtime/result.h"
#include "update/download_slot.h"
#include "update/progress.h"

namespace dorvi::update {

// Creates (or empties) the installer file in the private update folder and
// makes it the download in progress; the path, as a JSON string. An earlier
// download's file is left where it is.
runtime::CommandResult update_begin(DownloadSlot& slot, std::string_view filename,
                                    std::optional<std::uint64_t> total);

// Appends the decoded `data` to the download in progress. A file that has
// gone missing is not created again: the download has to begin anew.
runtime::Result<Progress> update_chunk(DownloadSlot& slot, std::string_view data);

}  // namespace dorvi::update
