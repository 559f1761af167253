#include "speech/tts_commands.h"

#include "os/spawn.h"
#include "speech/engine_availability.h"
#include "speech/language_argument.h"
#include "speech/rate_argument.h"
#include "speech/speech_engine.h"
#include "speech/spoken_text.h"

namespace dorvi::speech {
namespace {

EngineAvailability process_engine_availability;

}  // namespace

runtime::CommandResult tts_available() {
  return runtime::Json(engine_available(process_engine_availability));
}

runtime::CommandResult tts_speak(const SpeakRequest& request) {
  // Looked up again on every call: the engine may have been installed or
  // removed since the page last asked.
  if (!speech_engine_on_path()) return runtime::Error{"no tts backend"};

  const std::string_view kept = keep_first_scalars(request.text, max_spoken_scalars);
  if (is_blank(kept)) return runtime::Json(nullptr);

  cancel_speech();
  Utterance utterance{
      .text = std::string(kept),
      .rate = rate_argument(request.rate.value_or(1.0f)),
      .language = request.lang ? std::optional(language_argument(*request.lang)) : std::nullopt,
  };
  auto started = start_speaking(utterance);
  if (!started) return runtime::Error{started.error()};
  os::reap_when_done(*started);
  return runtime::Json(nullptr);
}

runtime::CommandResult tts_stop() {
  if (speech_engine_on_path()) cancel_speech();
  return runtime::Json(nullptr);
}

}  // namespace dorvi::speech
