#include "runtime/calls/call.h"

namespace dorvi::runtime {

Responder::~Responder() {
  if (sink_) respond(Error{"Command " + command_ + " was not answered"});
}

bool Responder::respond(const CommandResult& result) {
  if (!sink_) return false;
  Sink sink = std::move(sink_);
  sink_ = nullptr;
  sink(result);
  return true;
}

}  // namespace dorvi::runtime
