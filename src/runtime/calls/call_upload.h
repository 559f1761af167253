// Calls whose long arguments came ahead of them as an upload: the page's
// command API sends a call's bulk on a request of its own, which is
// checked as a call, staged here, and run when the API posts the call's
// turn on the message channel, where every call keeps its order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/calls/call.h"

namespace dorvi::runtime {

// The channel's form of a staged call's turn: "staged:<ticket>\n" and the
// call message without its long arguments.
struct StagedTurn {
  std::string_view ticket;
  std::string_view message;
};

// Nothing when `message` is not a staged call's turn.
std::optional<StagedTurn> staged_turn(std::string_view message);

class StagedCalls {
 public:
  // Keeps the payload of a checked call of `page` until its turn; returns
  // the ticket the turn names.
  std::string stage(std::string_view page, std::string command, Payload payload);
  // Gives `call` the payload staged under `ticket`, once; false when the
  // ticket is not `page`'s or was staged for another command.
  bool claim(std::string_view page, std::string_view ticket, Call& call);
  // A new document, or no window: its staged calls will never take a turn.
  void forget_page(std::string_view page);
  std::size_t size() const { return staged_.size(); }

 private:
  struct Staged {
    std::string page;
    std::string command;
    Payload payload;
  };
  std::map<std::string, Staged, std::less<>> staged_;
  std::uint64_t next_ticket_ = 1;
};

}  // namespace dorvi::runtime
