/*
 * Checks the percentage worked out from byte counts and the JSON text that reports it.
 */
#include "update/progress.h"

#include <gtest/gtest.h>

namespace dorvi::update {
namespace {

struct PercentCase {
  std::uint64_t received;
  std::uint64_t total;
  std::int32_t percent;
};

TEST(UpdateProgress, RoundsPercent) {
  // Halves round up: 1 of 8 is 12.5 and gives 13. More than the total stays at 100, and a total of
  // 0 gives -1, as there is nothing to divide by.
  const PercentCase cases[] = {
      {1, 8, 13}, {3, 8, 38}, {1, 3, 33}, {2, 3, 67}, {0, 8, 0}, {8, 8, 100}, {9, 8, 100}, {5, 0, -1}, {0, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.received) + "/" + std::to_string(c.total));
    EXPECT_EQ(progress_percent(c.received, c.total), c.percent);
  }
}

TEST(UpdateProgress, PayloadKeepsMemberOrder) {
  EXPECT_EQ(progress_payload(Progress{1, 8, 13}).dump(), R"({"received":1,"total":8,"percent":13})");
  EXPECT_EQ(progress_payload(Progress{5, 0, -1}).dump(), R"({"received":5,"total":0,"percent":-1})");
}

}  // namespace
}  // namespace dorvi::update
