/*
 * Turns the page's speech requests into engine runs that answer through callbacks. tts_speak and
 * tts_stop hand their work to one shared SpeechOrder, so their lookups, cancels and starts never
 * interleave; tts_available stays outside that queue and uses the remembered probe. Each path
 * through a run must call its reply exactly once, because that reply also lets the next queued
 * call start.
 */
#include "speech/tts_commands.h"

#include <utility>

#include "os/spawn.h"
#include "speech/engine_availability.h"
#include "speech/language_argument.h"
#include "speech/rate_argument.h"
#include "speech/speech_engine.h"
#include "speech/spoken_text.h"

namespace dorvi::speech {
namespace {

// Both objects last as long as the process, which pending callbacks need: they hold a reference to
// the record and a pointer to the order.
EngineAvailability process_engine_availability;
SpeechOrder process_speech_order;

const runtime::Json null_result(nullptr);

runtime::Error invalid_language() {
  return {"invalid args `lang` for command `tts_speak`: expected a language tag whose primary part has only "
          "ASCII letters and digits, at most " +
          std::to_string(max_language_length) + ", such as \"fa-IR\""};
}

// A speak whose text is blank still answers "no tts backend" without an
// engine, so it probes too; it starts nothing else.
void speak_in_turn(const Utterance& utterance, bool blank, std::chrono::milliseconds limit, Reply reply) {
  // Looked up again on every call: the engine may have been installed or
  // removed since the page last asked.
  find_speech_engine(limit, [utterance, blank, limit, reply = std::move(reply)](runtime::Result<bool> found) {
    // The order of these checks decides the answer: a failed lookup comes before a missing engine,
    // and both come before blank text. Blank text returns ahead of the cancel, so it does not
    // silence speech under way.
    if (!found) return reply(runtime::Error{found.error()});
    if (!*found) return reply(runtime::Error{"no tts backend"});
    if (blank) return reply(null_result);
    // Cancelling first makes the new utterance replace the one being spoken instead of queueing
    // behind it.
    cancel_speech(limit, [utterance, reply](std::optional<std::string> error) {
      // An engine that cannot cancel would not speak either; a speaker
      // started on it would only hang.
      if (error) return reply(runtime::Error{*error});
      auto started = start_speaking(utterance);
      if (!started) return reply(runtime::Error{started.error()});
      // The child is left to be reaped later and the reply goes out now. The turn thus ends once
      // spd-say has started, not when it finishes, so a following stop can run while it is still
      // speaking.
      os::reap_when_done(*started);
      reply(null_result);
    });
  });
}

void stop_in_turn(std::chrono::milliseconds limit, Reply reply) {
  find_speech_engine(limit, [limit, reply = std::move(reply)](runtime::Result<bool> found) {
    if (!found) return reply(runtime::Error{found.error()});
    // With no engine there is nothing to silence, so a stop succeeds where a speak would report an
    // error.
    if (!*found) return reply(null_result);
    cancel_speech(limit, [reply](std::optional<std::string> error) {
      reply(error ? runtime::CommandResult(runtime::Error{*error}) : runtime::CommandResult(null_result));
    });
  });
}

}  // namespace

void tts_available(Reply reply, std::chrono::milliseconds limit) {
  engine_available(process_engine_availability, limit, [reply = std::move(reply)](runtime::Result<bool> available) {
    reply(available ? runtime::CommandResult(runtime::Json(*available))
                    : runtime::CommandResult(runtime::Error{available.error()}));
  });
}

void tts_speak(const SpeakRequest& request, Reply reply, std::chrono::milliseconds limit) {
  std::optional<std::string> language;
  if (request.lang) {
    language = language_argument(*request.lang);
    // Refused before it joins the queue, so a bad tag is answered at once and displaces no waiting
    // speak.
    if (!is_language_code(*language)) return reply(invalid_language());
  }
  // The text is cut first and its NULs replaced after; a missing rate counts as 1.0, which becomes
  // "0".
  Utterance utterance{
      .text = speakable_text(keep_first_scalars(request.text, max_spoken_scalars)),
      .rate = rate_argument(request.rate.value_or(1.0f)),
      .language = std::move(language),
  };
  // Has to be worked out before the utterance is moved into the run below.
  const bool blank = is_blank(utterance.text);
  process_speech_order.submit({
      .kind = SpeechKind::speak,
      .run = [utterance = std::move(utterance), blank, limit](Reply done) {
        speak_in_turn(utterance, blank, limit, done);
      },
      .reply = std::move(reply),
  });
}

void tts_stop(Reply reply, std::chrono::milliseconds limit) {
  process_speech_order.submit({
      .kind = SpeechKind::stop,
      .run = [limit](Reply done) { stop_in_turn(limit, done); },
      .reply = std::move(reply),
  });
}

}  // namespace dorvi::speech
