// Which refused calls the log tells of one by one, and which it only
// counts: a page that calls a refused command in a loop must not flood the
// log. The first refusal of a command from a window and origin is told at
// once and opens a spell; refusals of the same during the spell are
// counted, and when it ends with a count, that count is told and another
// spell begins. A spell that ends with none closes the matter, so the next
// refusal is told at once again. The clock is the caller's.
#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvi::runtime {

struct RefusalKey {
  std::string command;
  std::string window;
  std::string origin;
  auto operator<=>(const RefusalKey&) const = default;
};

// Refusals counted but not told, for one key.
struct RepeatedRefusals {
  RefusalKey key;
  std::uint64_t count = 0;
  bool operator==(const RepeatedRefusals&) const = default;
};

class RefusalSummary {
 public:
  using Clock = std::chrono::steady_clock;

  // When so many keys have open spells, a page is varying what it calls:
  // refusals of further keys are counted together under `overflow_key`.
  static constexpr std::size_t max_keys = 32;
  static const RefusalKey overflow_key;

  explicit RefusalSummary(Clock::duration spell) : spell_(spell) {}

  // Whether this refusal is to be told now; otherwise it has been counted.
  bool record(const RefusalKey& key, Clock::time_point now);
  // The counts of the spells over by `now`, in key order.
  std::vector<RepeatedRefusals> take_due(Clock::time_point now);
  // Every count not told yet, for when the program ends; closes all spells.
  std::vector<RepeatedRefusals> take_all();
  // When the earliest open spell ends; nothing when none is open.
  std::optional<Clock::time_point> next_due() const;

 private:
  struct Spell {
    Clock::time_point ends;
    std::uint64_t count = 0;
  };

  Clock::duration spell_;
  std::map<RefusalKey, Spell> spells_;
};

}  // namespace dorvi::runtime
