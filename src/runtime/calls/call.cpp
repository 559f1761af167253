/*
 * Passes a command's result to the sink, or an error if the responder dies unanswered.
 */
#include "runtime/calls/call.h"

#include <memory>

namespace dorvi::runtime {

Responder::~Responder() {
  if (sink_) respond(Error{"Command " + command_ + " was not answered"});
}

bool Responder::respond(const CommandResult& result) {
  if (!sink_) return false;
  Sink sink = std::move(sink_);
  // A moved-from std::function may still test non-empty, and the sink may re-enter respond;
  // clearing it first makes both cases count as answered.
  sink_ = nullptr;
  sink(result);
  return true;
}

std::function<void(const CommandResult&)> answer_later(Responder responder) {
  // std::function needs a copyable target and Responder only moves, hence the shared pointer.
  auto shared = std::make_shared<Responder>(std::move(responder));
  return [shared](const CommandResult& result) { shared->respond(result); };
}

}  // namespace dorvi::runtime
