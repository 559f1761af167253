#include "speech/speech_order.h"

#include <utility>

namespace dorvi::speech {
namespace {

// What a speak answers once spd-say has started; a speak dropped before
// its turn answers the same, so the page cannot tell the two apart.
void answer_as_started(const SpeechCall& call) { call.reply(runtime::Json(nullptr)); }

bool is_speak(const SpeechCall& call) { return call.kind == SpeechKind::speak; }

// `later` is answered with whatever `earlier` is, right after it.
void share_answer(SpeechCall& earlier, SpeechCall later) {
  earlier.reply = [first = std::move(earlier.reply), second = std::move(later.reply)](
                      const runtime::CommandResult& result) {
    first(result);
    second(result);
  };
}

}  // namespace

void SpeechOrder::submit(SpeechCall call) {
  if (!running_) return start(std::move(call));
  if (is_speak(call)) return queue_speak(std::move(call));
  queue_stop(std::move(call));
}

// The queue is settled before anyone is answered, as an answer may
// submit the next call.
void SpeechOrder::queue_speak(SpeechCall call) {
  if (waiting_.empty() || !is_speak(waiting_.back())) return waiting_.push_back(std::move(call));
  const SpeechCall replaced = std::exchange(waiting_.back(), std::move(call));
  answer_as_started(replaced);
}

void SpeechOrder::queue_stop(SpeechCall call) {
  std::deque<SpeechCall> dropped;
  std::deque<SpeechCall> kept;
  for (auto& waiting : waiting_) (is_speak(waiting) ? dropped : kept).push_back(std::move(waiting));
  if (!kept.empty())
    share_answer(kept.back(), std::move(call));
  else
    kept.push_back(std::move(call));
  waiting_ = std::move(kept);
  for (const auto& speak : dropped) answer_as_started(speak);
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
