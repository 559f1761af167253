#include "runtime/calls/call_upload.h"

namespace dorvi::runtime {

namespace {
constexpr std::string_view turn_prefix = "staged:";
}

std::optional<StagedTurn> staged_turn(std::string_view message) {
  if (!message.starts_with(turn_prefix)) return std::nullopt;
  message.remove_prefix(turn_prefix.size());
  auto end = message.find('\n');
  if (end == std::string_view::npos || end == 0) return std::nullopt;
  return StagedTurn{message.substr(0, end), message.substr(end + 1)};
}

std::string StagedCalls::stage(std::string_view page, std::string command, Payload payload) {
  std::string ticket = std::to_string(next_ticket_++);
  staged_.emplace(ticket, Staged{std::string(page), std::move(command), std::move(payload)});
  return ticket;
}

bool StagedCalls::claim(std::string_view page, std::string_view ticket, Call& call) {
  auto found = staged_.find(ticket);
  if (found == staged_.end() || found->second.page != page) return false;
  // A turn for another command is refused, and the staged call stays for
  // its own turn.
  if (found->second.command != call.command) return false;
  call.payload = std::move(found->second.payload);
  staged_.erase(found);
  return true;
}

void StagedCalls::forget_page(std::string_view page) {
  std::erase_if(staged_, [page](const auto& entry) { return entry.second.page == page; });
}

}  // namespace dorvi::runtime
