// Calls whose long arguments came ahead of them as an upload: the page's
// command API sends a call's bulk on a request of its own, which is
// checked as a call, staged here, and run when the API posts the call's
// turn on the message channel, where every call keeps its order. An upload
// needs a key the channel gave out, each good for one upload, so that only
// the command API's requests are read at all.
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

// The channel's form of a request for an upload key: "upload-key\n" and a
// call message naming the command the upload is for; nothing otherwise.
std::optional<std::string_view> upload_key_request(std::string_view message);

class StagedCalls {
 public:
  // Keeps the payload of a checked call of `page` until its turn; returns
  // the ticket the turn names.
  std::string stage(std::string_view page, std::string command, Payload payload);
  // Gives `call` the payload staged under `ticket`, once; false when the
  // ticket is not `page`'s or was staged for another command.
  bool claim(std::string_view page, std::string_view ticket, Call& call);
  // A new document, or no window: its staged calls will never take a turn,
  // and its keys are void.
  void forget_page(std::string_view page);
  std::size_t size() const { return staged_.size(); }

  // A fresh random key for one upload of `page`; nothing when `page` holds
  // keys_per_page unspent ones already, or the system gives no randomness.
  std::optional<std::string> issue_key(std::string_view page);
  // Whether `key` was given to `page` and not spent; spends it.
  bool spend_key(std::string_view page, std::string_view key);
  static constexpr std::size_t keys_per_page = 64;

 private:
  struct Staged {
    std::string page;
    std::string command;
    Payload payload;
  };
  std::map<std::string, Staged, std::less<>> staged_;
  std::map<std::string, std::string, std::less<>> keys_;  // key -> page
  std::uint64_t next_ticket_ = 1;
};

}  // namespace dorvi::runtime
