// One page call as the command handler sees it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/json.h"

namespace dorvi::runtime {

// Named arguments, or a raw byte body when the page passed an ArrayBuffer
// or a typed array.
using Bytes = std::vector<std::uint8_t>;
using Payload = std::variant<Json, Bytes>;

// Answers a call exactly once. A second answer is refused; a responder
// dropped unanswered answers with an error itself, so no promise hangs.
class Responder {
 public:
  using Sink = std::function<void(const CommandResult&)>;

  Responder(std::string command, Sink sink) : command_(std::move(command)), sink_(std::move(sink)) {}
  ~Responder();
  Responder(Responder&& other) noexcept
      : command_(std::move(other.command_)), sink_(std::exchange(other.sink_, nullptr)) {}
  Responder& operator=(Responder&&) = delete;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // False, and nothing sent, when the call was already answered.
  bool respond(const CommandResult& result);
  bool answered() const { return !sink_; }

 private:
  std::string command_;
  Sink sink_;
};

// For a command that answers from a later turn of the main loop: the
// responder as a copyable function. When the last copy goes unanswered,
// the call is answered with an error, as by a dropped responder.
std::function<void(const CommandResult&)> answer_later(Responder responder);

struct Call {
  std::string command;
  Payload payload;
  std::string window_label;
  std::string webview_label;
  std::string page_url;
  Responder responder;
};

// Returns whether it handled the call; when it does, it has answered it.
class Application;
using CommandHandler = std::function<bool(Application&, Call&)>;

}  // namespace dorvi::runtime
