#include "speech/engine_availability.h"

#include "speech/speech_engine.h"

namespace dorvi::speech {

bool engine_available(EngineAvailability& availability) {
  if (!availability.probed) {
    availability.available = speech_engine_on_path();
    availability.probed = true;
  }
  return availability.available;
}

}  // namespace dorvi::speech
