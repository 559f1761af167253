/*
 * Holds a spell for each key, with its end time and the count not yet told. record opens spells
 * and counts into them, and take_due collects the counts of those that ended. No timer runs here:
 * the caller uses next_due to learn when to call take_due.
 */
#include "runtime/calls/refusal_summary.h"

namespace dorvi::runtime {

const RefusalKey RefusalSummary::overflow_key{"(other commands)", "(any window)", "(any origin)"};

bool RefusalSummary::record(const RefusalKey& key, Clock::time_point now) {
  auto found = spells_.find(key);
  if (found == spells_.end()) {
    if (spells_.size() < max_keys) {
      spells_.emplace(key, Spell{now + spell_, 0});
      return true;
    }
    // try_emplace leaves a running overflow spell and its count as they are. This entry can take
    // the map one past max_keys.
    found = spells_.try_emplace(overflow_key, Spell{now + spell_, 0}).first;
    ++found->second.count;
    return false;
  }
  Spell& spell = found->second;
  // A quiet spell that is over but not yet collected: as good as closed.
  if (now >= spell.ends && spell.count == 0 && found->first != overflow_key) {
    spell.ends = now + spell_;
    return true;
  }
  // A spell past its end that already has a count keeps counting until take_due collects it.
  ++spell.count;
  return false;
}

std::vector<RepeatedRefusals> RefusalSummary::take_due(Clock::time_point now) {
  std::vector<RepeatedRefusals> due;
  for (auto it = spells_.begin(); it != spells_.end();) {
    Spell& spell = it->second;
    if (now < spell.ends) {
      ++it;
      continue;
    }
    if (spell.count == 0) {
      it = spells_.erase(it);
      continue;
    }
    due.push_back({it->first, spell.count});
    // With a 60 s spell, refusals at 0, 10 and 20 s give one told at once and a count of 2 at 60
    // s. The new spell then runs to 120 s.
    spell = Spell{now + spell_, 0};
    ++it;
  }
  return due;
}

std::vector<RepeatedRefusals> RefusalSummary::take_all() {
  std::vector<RepeatedRefusals> counted;
  for (const auto& [key, spell] : spells_)
    if (spell.count > 0) counted.push_back({key, spell.count});
  spells_.clear();
  return counted;
}

std::optional<RefusalSummary::Clock::time_point> RefusalSummary::next_due() const {
  std::optional<Clock::time_point> earliest;
  for (const auto& [key, spell] : spells_)
    if (!earliest || spell.ends < *earliest) earliest = spell.ends;
  return earliest;
}

}  // namespace dorvi::runtime
