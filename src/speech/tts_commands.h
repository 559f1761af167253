// The speech commands the page calls: whether text can be spoken, speaking
// it, and silencing it. Each answers through `reply`, later, from the main
// loop: the programs they wait for may take their time, and the window
// must not wait with them.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "speech/speech_engine.h"
#include "speech/speech_order.h"

namespace dorvi::speech {

struct SpeakRequest {
  std::string text;
  std::optional<std::string> lang;  // a language tag such as "fa-IR"
  std::optional<float> rate;        // 1.0 is the engine's normal speed
};

// `limit` bounds each engine run a command waits for; the command table
// leaves it at the engine's own limit.

// true when the speech engine is installed; looked up once per process.
void tts_available(Reply reply, std::chrono::milliseconds limit = engine_time_limit);

// Starts speaking without waiting for the speech to end, after silencing
// earlier speech; null, or an error string. A language that is not a plain
// language code is refused before anything runs.
void tts_speak(const SpeakRequest& request, Reply reply, std::chrono::milliseconds limit = engine_time_limit);

// Silences speech in progress; null, or an error string when the engine
// did not answer.
void tts_stop(Reply reply, std::chrono::milliseconds limit = engine_time_limit);

}  // namespace dorvi::speech
