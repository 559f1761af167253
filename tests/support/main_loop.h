// Waiting for what the default main context delivers (a command's answer,
// a reaped child) without waiting forever.
#pragma once

#include <chrono>
#include <functional>

namespace dorvi::test_support {

// A bound for waits that end at once unless something is broken.
inline constexpr std::chrono::milliseconds generous_wait{10'000};

// Runs the default main context until `done` holds or `limit` has passed,
// and says whether `done` held. The loop wakes every few milliseconds, so
// a condition that changes outside it (a file written, a child gone) is
// seen too.
bool run_main_loop_until(const std::function<bool()>& done, std::chrono::milliseconds limit = generous_wait);

}  // namespace dorvi::test_support
