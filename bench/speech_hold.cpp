// Main-thread time held per speak: how long tts_speak keeps the main loop
// from everything else (painting, input, other calls), with fake `which`
// and `spd-say` (dorvi-bench-fake-stamp) first on PATH.
//
//   dorvi-bench-speech-hold [speaks] [path of dorvi-bench-fake-stamp]
//
// Held time is the wall time from the call to its answer less the time the
// loop spent waiting in poll: the loop's own work for the call, waits for
// children included when they block it. The longest stretch is the longest
// time between two polls, which is what a click or a frame waits for.

#include <glib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "speech/tts_commands.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct LoopClock {
  Clock::duration polling{};
  Clock::duration longest_stretch{};
  Clock::time_point poll_returned = Clock::now();
};

LoopClock loop_clock;

gint timed_poll(GPollFD* fds, guint count, gint timeout) {
  const auto entered = Clock::now();
  loop_clock.longest_stretch = std::max(loop_clock.longest_stretch, entered - loop_clock.poll_returned);
  const gint ready = g_poll(fds, count, timeout);
  loop_clock.poll_returned = Clock::now();
  loop_clock.polling += loop_clock.poll_returned - entered;
  return ready;
}

struct Hold {
  double held_ms;
  double longest_ms;
};

std::optional<Hold> one_speak() {
  bool answered = false;
  bool failed = false;
  const auto started = Clock::now();
  const auto polling_before = loop_clock.polling;
  loop_clock.longest_stretch = {};
  loop_clock.poll_returned = started;
  dorvi::speech::tts_speak({"hello there", std::string("en-US"), 1.0f},
                           [&](const dorvi::runtime::CommandResult& result) {
                             answered = true;
                             failed = !result.ok();
                             if (failed) std::fprintf(stderr, "tts_speak: %s\n", result.error().c_str());
                           });
  while (!answered) g_main_context_iteration(nullptr, TRUE);
  const auto ended = Clock::now();
  loop_clock.longest_stretch = std::max(loop_clock.longest_stretch, ended - loop_clock.poll_returned);
  if (failed) return std::nullopt;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  return Hold{ms(ended - started - (loop_clock.polling - polling_before)), ms(loop_clock.longest_stretch)};
}

// The speakers run on after their speak is answered; they are reaped here,
// outside the measured time.
void let_speakers_end() {
  const auto until = Clock::now() + std::chrono::milliseconds(20);
  while (Clock::now() < until) g_main_context_iteration(nullptr, FALSE);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int speaks = argc > 1 ? std::atoi(argv[1]) : 200;
  const fs::path stamp = argc > 2 ? fs::path(argv[2]) : fs::path(FAKE_STAMP_PROGRAM);
  if (speaks < 1 || !fs::exists(stamp)) {
    std::fprintf(stderr, "usage: %s [speaks] [path of dorvi-bench-fake-stamp]\n", argv[0]);
    return EXIT_FAILURE;
  }
  std::string folder_name = (fs::temp_directory_path() / "dorvi-speech-hold-XXXXXX").string();
  if (!mkdtemp(folder_name.data())) return EXIT_FAILURE;
  const fs::path folder = folder_name;
  for (const char* name : {"which", "spd-say"}) fs::copy_file(stamp, folder / name);
  const char* path = getenv("PATH");
  setenv("PATH", (folder.string() + ":" + (path ? path : "")).c_str(), 1);
  g_main_context_set_poll_func(nullptr, timed_poll);

  std::vector<double> held, longest;
  for (int i = 0; i < speaks; ++i) {
    auto hold = one_speak();
    if (!hold) return EXIT_FAILURE;
    held.push_back(hold->held_ms);
    longest.push_back(hold->longest_ms);
    let_speakers_end();
  }
  fs::remove_all(folder);

  std::printf("main-thread time held per speak, %d speaks with fake which/spd-say:\n", speaks);
  std::printf("  held in all:     median %.3f ms, worst %.3f ms\n", median(held),
              *std::max_element(held.begin(), held.end()));
  std::printf("  longest stretch: median %.3f ms, worst %.3f ms\n", median(longest),
              *std::max_element(longest.begin(), longest.end()));
  return EXIT_SUCCESS;
}
