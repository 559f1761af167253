/*
 * The waiting list doubles as the sign that a probe is running: the first caller to join it starts
 * the probe, and later ones only join. The record is captured by reference and must outlive the
 * probe.
 */
#include "speech/engine_availability.h"

#include <utility>

#include "speech/speech_engine.h"

namespace dorvi::speech {

void engine_available(EngineAvailability& availability, std::chrono::milliseconds limit,
                      AvailabilityAnswer answer) {
  if (availability.probed) return answer(availability.available);
  availability.waiting.push_back(std::move(answer));
  if (availability.waiting.size() > 1) return;
  find_speech_engine(limit, [&availability](runtime::Result<bool> found) {
    if (found) {
      availability.probed = true;
      availability.available = *found;
    }
    // The list is emptied before anyone is answered, so an answer that asks again finds a
    // consistent record.
    for (auto& waiting : std::exchange(availability.waiting, {})) waiting(found);
  });
}

}  // namespace dorvi::speech
