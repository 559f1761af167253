/*
 * Turns byte counts into a percentage and packs a Progress into JSON, copying its stored percent
 * without recomputing it.
 */
#include "update/progress.h"

#include <algorithm>
#include <cmath>

namespace dorvi::update {

std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  double percent = std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  // Capped before the cast: received far above total could overflow the int32.
  return static_cast<std::int32_t>(std::min(percent, 100.0));
}

runtime::Json progress_payload(const Progress& progress) {
  runtime::Json payload = runtime::Json::object();
  payload["received"] = progress.received;
  payload["total"] = progress.total;
  payload["percent"] = progress.percent;
  return payload;
}

}  // namespace dorvi::update
