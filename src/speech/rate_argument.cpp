#include "speech/rate_argument.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace dorvi::speech {
namespace {

// Out-of-range values take the nearest bound and NaN becomes 0, so every
// float has an answer.
std::int32_t saturating_int32(float value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<float>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (value >= static_cast<float>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::string rate_argument(float rate) {
  // Each step is stored in a float: that drops any extra precision the
  // target computes in, which would turn 75.5 into 75.4999... and round down.
  const float clamped = std::clamp(rate, 0.1f, 2.0f);
  const float offset = clamped - 1.0f;
  const float scaled = offset * 100.0f;
  const float rounded = std::round(scaled);
  return std::to_string(std::clamp(saturating_int32(rounded), -100, 100));
}

}  // namespace dorvi::speech
