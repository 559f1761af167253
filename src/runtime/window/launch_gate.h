// When a view may hand an address to the desktop's default handler. A page
// can ask for launches as fast as its scripts run, so a launch needs the
// user: a gesture WebKit vouches for, at most one launch per input event,
// and only a few in a short time, as a browser's pop-up blocker allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace dorvi::runtime {

struct LaunchLimit {
  std::size_t launches;   // at most this many ...
  std::int64_t period_us; // ... within this stretch of the monotonic clock
};

inline constexpr LaunchLimit launch_limit{3, 10'000'000};

// What one view has launched and whether the user's last input is still
// unspent.
//
// WebKit says whether a request came from a user gesture but gives no id
// of the gesture, and keeps that flag for a while (across short timers and
// for every window.open of one handler). So a launch spends the user's input:
// after it, the next launch waits for a key or button press seen by the
// view's widget. Two clicks faster than the page answers the first give one
// launch; a click can never give two.
struct LaunchGate {
  bool input_unspent = false;
  std::deque<std::int64_t> recent;  // monotonic times of the last launches, oldest first
};

enum class LaunchVerdict { launch, no_gesture, input_spent, too_many };

// A key or button press on the view.
void note_user_input(LaunchGate& gate);

// Judges a launch asked for at `now_us` (monotonic microseconds) and
// records in `gate` a launch it grants; a refusal spends nothing.
LaunchVerdict admit_launch(LaunchGate& gate, bool user_gesture, std::int64_t now_us,
                           const LaunchLimit& limit = launch_limit);

const char* verdict_name(LaunchVerdict verdict);

}  // namespace dorvi::runtime
