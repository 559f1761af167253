/*
 * Admits or refuses a launch by checking the gesture, the unspent input and the count of recent
 * launches, in that order; a grant uses up the input.
 */
#include "runtime/window/launch_gate.h"

namespace dorvi::runtime {

void note_user_input(LaunchGate& gate) { gate.input_unspent = true; }

LaunchVerdict admit_launch(LaunchGate& gate, bool user_gesture, std::int64_t now_us, const LaunchLimit& limit) {
  if (!user_gesture) return LaunchVerdict::no_gesture;
  if (!gate.input_unspent) return LaunchVerdict::input_spent;
  while (!gate.recent.empty() && now_us - gate.recent.front() >= limit.period_us) gate.recent.pop_front();
  // With three launches per 10 s granted at 0, 4 and 8 s, a request at 9 s is refused, while one
  // at 10 s passes because the first has aged out.
  if (gate.recent.size() >= limit.launches) return LaunchVerdict::too_many;
  gate.recent.push_back(now_us);
  gate.input_unspent = false;
  return LaunchVerdict::launch;
}

const char* verdict_name(LaunchVerdict verdict) {
  switch (verdict) {
    case LaunchVerdict::launch:
      return "launch";
    case LaunchVerdict::no_gesture:
      return "no user gesture";
    case LaunchVerdict::input_spent:
      return "the user's input already launched";
    case LaunchVerdict::too_many:
      return "too many launches";
  }
  return "unknown";
}

}  // namespace dorvi::runtime
