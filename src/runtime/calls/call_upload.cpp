/*
 * Splits the channel's two prefixed message forms into views, and keeps staged payloads and upload
 * keys in two maps whose entries are tied to a page. An entry leaves its map when claim or
 * spend_key accepts it, or when forget_page drops what the page held. The views point into the
 * caller's message, which must outlive them.
 */
#include "runtime/calls/call_upload.h"

#include <algorithm>

#include "runtime/random_hex.h"

namespace dorvi::runtime {

namespace {

constexpr std::string_view turn_prefix = "staged:";
constexpr std::string_view key_request_prefix = "upload-key\n";

}  // namespace

std::optional<std::string_view> upload_key_request(std::string_view message) {
  if (!message.starts_with(key_request_prefix)) return std::nullopt;
  return message.substr(key_request_prefix.size());
}

std::optional<StagedTurn> staged_turn(std::string_view message) {
  if (!message.starts_with(turn_prefix)) return std::nullopt;
  message.remove_prefix(turn_prefix.size());
  auto end = message.find('\n');
  // The first line feed ends the ticket: "staged:7\n{}" gives ticket "7" and message "{}". An
  // empty ticket is refused, while an empty message passes.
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
  // The payload is moved out before the erase, which destroys the entry. A second claim of the
  // same ticket then finds nothing.
  call.payload = std::move(found->second.payload);
  staged_.erase(found);
  return true;
}

void StagedCalls::forget_page(std::string_view page) {
  std::erase_if(staged_, [page](const auto& entry) { return entry.second.page == page; });
  std::erase_if(keys_, [page](const auto& entry) { return entry.second == page; });
}

std::optional<std::string> StagedCalls::issue_key(std::string_view page) {
  auto held = std::ranges::count_if(keys_, [page](const auto& entry) { return entry.second == page; });
  if (static_cast<std::size_t>(held) >= keys_per_page) return std::nullopt;
  auto key = random_hex(16);
  // Without randomness nothing is recorded, and the caller gets the empty result.
  if (key) keys_.emplace(*key, std::string(page));
  return key;
}

bool StagedCalls::spend_key(std::string_view page, std::string_view key) {
  auto found = keys_.find(key);
  // A key shown by another page is refused but not spent, so its own page can still use it.
  if (found == keys_.end() || found->second != page) return false;
  keys_.erase(found);
  return true;
}

}  // namespace dorvi::runtime
