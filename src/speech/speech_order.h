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
