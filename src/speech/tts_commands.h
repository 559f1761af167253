// The speech commands the page calls: whether text can be spoken, speaking
// it, and silencing it.
#pragma once

#include <optional>
#include <string>

#include "runtime/json.h"

namespace dorvi::speech {

struct SpeakRequest {
  std::string text;
  std::optional<std::string> lang;  // a language tag such as "fa-IR"
  std::optional<float> rate;        // 1.0 is the engine's normal speed
};

// true when the speech engine is installed; looked up once per process.
runtime::CommandResult tts_available();

// Starts speaking and returns without waiting, after silencing earlier
// speech; null, or an error string.
runtime::CommandResult tts_speak(const SpeakRequest& request);

// Silences speech in progress; always null.
runtime::CommandResult tts_stop();

}  // namespace dorvi::speech
