// How far a download has come, as the "dorvi://update-progress" event
// reports it.
#pragma once

#include <cstdint>

#include "runtime/json.h"

namespace dorvi::update {

struct Progress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::int32_t percent = -1;  // -1 when the total is unknown
};

// Rounded to the nearest whole percent, halves up; never above 100.
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total);

// {"received", "total", "percent"}, in that order.
runtime::Json progress_payload(const Progress& progress);

}  // namespace dorvi::update
