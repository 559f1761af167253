#include "speech/speech_engine.h"

#include <glib.h>

#include <utility>
#include <vector>

#include "os/child_run.h"
#include "os/spawn.h"

namespace dorvi::speech {
namespace {

std::vector<std::string> speak_arguments(const Utterance& utterance) {
  std::vector<std::string> arguments{"-r", utterance.rate};
  if (utterance.language) {
    arguments.push_back("-l");
    arguments.push_back(*utterance.language);
  }
  // Ends the options, so a text that starts with '-' is spoken, not parsed.
  arguments.push_back("--");
  arguments.push_back(utterance.text);
  return arguments;
}

// What the page is told of a run that overstayed; the log hears it too.
std::string over_time(const std::string& run, std::chrono::milliseconds limit) {
  std::string text =
      "speech engine not answering: `" + run + "` was stopped after " + std::to_string(limit.count()) + " ms";
  g_warning("%s", text.c_str());
  return text;
}

}  // namespace

void find_speech_engine(std::chrono::milliseconds limit, std::function<void(runtime::Result<bool>)> found) {
  os::run_child({"which", {speech_engine_program}, os::ChildOutput::discard}, limit,
                [limit, found = std::move(found)](runtime::Result<os::ChildEnd> end) {
                  if (end && end->over_time) return found(runtime::Error{over_time("which spd-say", limit)});
                  found(end && end->exit_code == 0);
                });
}

void cancel_speech(std::chrono::milliseconds limit, std::function<void(std::optional<std::string> error)> done) {
  // Inherits the streams so the engine's complaints reach the shell's log.
  os::run_child({speech_engine_program, {"-C"}, os::ChildOutput::inherit}, limit,
                [limit, done = std::move(done)](runtime::Result<os::ChildEnd> end) {
                  if (end && end->over_time) return done(over_time("spd-say -C", limit));
                  done(std::nullopt);
                });
}

runtime::Result<pid_t> start_speaking(const Utterance& utterance) {
  return os::spawn_child({speech_engine_program, speak_arguments(utterance), os::ChildOutput::discard});
}

}  // namespace dorvi::speech
