// Whether the speech engine is installed, looked up once and remembered.
#pragma once

namespace dorvi::speech {

struct EngineAvailability {
  bool probed = false;
  bool available = false;
};

// Probes on the first call for this record, then answers from it.
bool engine_available(EngineAvailability& availability);

}  // namespace dorvi::speech
