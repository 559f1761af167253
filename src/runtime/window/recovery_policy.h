// When the window tries again by itself: after a failed load, at growing
// intervals; after the engine ended, at once, until it keeps ending.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace dorvi::runtime {

using RecoveryClock = std::chrono::steady_clock;

// The wait before automatic retry number `attempt` (0 for the first): a few
// seconds, doubling, capped at a minute.
std::chrono::seconds retry_delay(unsigned attempt);

// Ends of the web process within the last `span`; at `limit` of them the
// window stops reloading.
class CrashHistory {
 public:
  static constexpr std::size_t default_limit = 3;
  static constexpr std::chrono::seconds default_span{60};

  explicit CrashHistory(std::size_t limit = default_limit, RecoveryClock::duration span = default_span)
      : limit_(limit), span_(span) {}

  // Notes an end at `now`; true when it makes `limit` within the span.
  bool record(RecoveryClock::time_point now);
  void clear() { ends_.clear(); }

 private:
  std::size_t limit_;
  RecoveryClock::duration span_;
  std::deque<RecoveryClock::time_point> ends_;
};

}  // namespace dorvi::runtime
