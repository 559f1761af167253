#include "speech/speech_engine.h"

#include <utility>
#include <vector>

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

}  // namespace

bool speech_engine_on_path() {
  auto probe = os::spawn_child({"which", {speech_engine_program}, os::ChildOutput::discard});
  return probe && os::wait_for_exit(*probe) == 0;
}

void cancel_speech() {
  // Inherits the streams so the engine's complaints reach the shell's log.
  auto cancel = os::spawn_child({speech_engine_program, {"-C"}, os::ChildOutput::inherit});
  if (cancel) os::wait_for_exit(*cancel);
}

runtime::Result<pid_t> start_speaking(const Utterance& utterance) {
  return os::spawn_child({speech_engine_program, speak_arguments(utterance), os::ChildOutput::discard});
}

}  // namespace dorvi::speech
