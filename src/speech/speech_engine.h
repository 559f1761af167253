// Driving the speech engine, spd-say: finding it, silencing it and starting
// an utterance. Always by name, so PATH is searched on each start. The runs
// the shell waits for report back through the main loop, so a stuck speech
// service holds up only the call that waits for it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "runtime/result.h"

namespace dorvi::speech {

inline constexpr const char* speech_engine_program = "spd-say";

// How long `which` or `spd-say -C` may take before it is killed: both end
// in milliseconds unless the speech service has stopped answering.
inline constexpr std::chrono::milliseconds engine_time_limit{2000};

// What one spd-say run is told to say, as its argument texts.
struct Utterance {
  std::string text;
  std::string rate;                     // -100..100, "0" is normal speed
  std::optional<std::string> language;  // absent: the engine's default
};

// Whether `which` finds the engine on PATH; an error when `which` runs
// past `limit`.
void find_speech_engine(std::chrono::milliseconds limit, std::function<void(runtime::Result<bool>)> found);

// Runs `spd-say -C`. Its outcome does not matter to callers, except that it
// ran past `limit`: then `done` gets the error text.
void cancel_speech(std::chrono::milliseconds limit, std::function<void(std::optional<std::string> error)> done);

// Starts spd-say on the utterance without waiting for it.
runtime::Result<pid_t> start_speaking(const Utterance& utterance);

}  // namespace dorvi::speech
