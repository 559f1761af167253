// Speech calls one at a time, each to its end, so that a stop after a speak
// stops it and a speak after a speak replaces it, however long the engine
// takes to answer. What waits is bounded: a stuck engine holds up at most
// one stop and one speak behind the call it is running, so a flood of
// messages cannot push the user's own stop back by many time limits.
#pragma once

#include <deque>
#include <functional>

#include "runtime/json.h"

namespace dorvi::speech {

using Reply = std::function<void(const runtime::CommandResult&)>;

enum class SpeechKind { speak, stop };

struct SpeechCall {
  SpeechKind kind;
  // Does the work and calls its argument exactly once with the result.
  std::function<void(Reply)> run;
  Reply reply;
};

// Calls run in arrival order, with three exceptions for calls that have
// not started yet, none of which changes what is heard in the end:
// - a speak replaces a speak waiting for its turn, which is answered null
//   at once, as a speak that started would be: the newer one would have
//   cancelled it anyway;
// - a stop answers every waiting speak the same way and takes their place,
//   since it would cancel them too;
// - a stop that finds a stop waiting shares that one's run and answer.
class SpeechOrder {
 public:
  void submit(SpeechCall call);

 private:
  void queue_speak(SpeechCall call);
  void queue_stop(SpeechCall call);
  void start(SpeechCall call);
  void finished();

  bool running_ = false;
  std::deque<SpeechCall> waiting_;
};

}  // namespace dorvi::speech
