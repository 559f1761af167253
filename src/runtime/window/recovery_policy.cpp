#include "runtime/window/recovery_policy.h"

#include <algorithm>

namespace dorvi::runtime {

std::chrono::seconds retry_delay(unsigned attempt) {
  constexpr std::chrono::seconds first{2};
  constexpr std::chrono::seconds cap{60};
  // Past five doublings the cap holds anyway; the shift stays small.
  return std::min(cap, first * (1u << std::min(attempt, 5u)));
}

bool CrashHistory::record(RecoveryClock::time_point now) {
  while (!ends_.empty() && now - ends_.front() >= span_) ends_.pop_front();
  ends_.push_back(now);
  return ends_.size() >= limit_;
}

}  // namespace dorvi::runtime
