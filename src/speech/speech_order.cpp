#include "speech/speech_order.h"

#include <utility>

namespace dorvi::speech {

void SpeechOrder::submit(SpeechCall call) {
  if (running_) return waiting_.push_back(std::move(call));
  start(std::move(call));
}

void SpeechOrder::start(SpeechCall call) {
  running_ = true;
  call.run([this, reply = std::move(call.reply)](const runtime::CommandResult& result) {
    reply(result);
    finished();
  });
}

void SpeechOrder::finished() {
  running_ = false;
  if (waiting_.empty()) return;
  SpeechCall next = std::move(waiting_.front());
  waiting_.pop_front();
  start(std::move(next));
}

}  // namespace dorvi::speech
