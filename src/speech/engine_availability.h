// Whether the speech engine is installed, looked up once and remembered.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "runtime/result.h"

namespace dorvi::speech {

using AvailabilityAnswer = std::function<void(runtime::Result<bool>)>;

struct EngineAvailability {
  bool probed = false;
  bool available = false;
  // Callers that asked while the one probe was running.
  std::vector<AvailabilityAnswer> waiting;
};

// Probes on the first call for this record, then answers from it; callers
// that ask during the probe get its outcome. A probe that runs past `limit`
// (the first caller's) answers them all with its error and is not
// remembered, so a later call probes again.
void engine_available(EngineAvailability& availability, std::chrono::milliseconds limit,
                      AvailabilityAnswer answer);

}  // namespace dorvi::speech
