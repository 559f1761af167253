// Driving the speech engine, spd-say: finding it, silencing it and starting
// an utterance. Always by name, so PATH is searched on each start.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "runtime/result.h"

namespace dorvi::speech {

inline constexpr const char* speech_engine_program = "spd-say";

// What one spd-say run is told to say, as its argument texts.
struct Utterance {
  std::string text;
  std::string rate;                     // -100..100, "0" is normal speed
  std::optional<std::string> language;  // absent: the engine's default
};

// Whether `which` finds the engine on PATH.
bool speech_engine_on_path();

// Runs `spd-say -C` and waits for it; its outcome does not matter to callers.
void cancel_speech();

// Starts spd-say on the utterance without waiting for it.
runtime::Result<pid_t> start_speaking(const Utterance& utterance);

}  // namespace dorvi::speech
