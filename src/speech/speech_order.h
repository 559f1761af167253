// Speech calls in arrival order, one at a time and each to its end, so
// that a stop after a speak stops it and a speak after a speak replaces it,
// however long the engine takes to answer.
#pragma once

#include <deque>
#include <functional>

#include "runtime/json.h"

namespace dorvi::speech {

using Reply = std::function<void(const runtime::CommandResult&)>;

struct SpeechCall {
  // Does the work and calls its argument exactly once with the result.
  std::function<void(Reply)> run;
  Reply reply;
  // Whether running it silences what came before: a later such call would
  // undo a waiting one at once, so the waiting one is answered with
  // `when_overtaken` and never runs. That keeps at most one such call
  // waiting however fast a page sends them.
  bool silences = false;
  runtime::CommandResult when_overtaken = runtime::Json(nullptr);
};

class SpeechOrder {
 public:
  void submit(SpeechCall call);

 private:
  void start(SpeechCall call);
  void finished();

  bool running_ = false;
  std::deque<SpeechCall> waiting_;
};

}  // namespace dorvi::speech
