/*
 * Drives GLib's default main context by blocking iterations and tests the condition before each
 * one. A 5 ms timer lives as long as the wait, because a blocking iteration with no event due
 * would otherwise never return to check the condition or the deadline.
 */
#include "support/main_loop.h"

#include <glib.h>

namespace dorvi::test_support {
namespace {

constexpr guint wake_interval_ms = 5;

// A timer on the default context that only wakes it, while it lives.
class Waker {
 public:
  Waker() : source_(g_timeout_source_new(wake_interval_ms)) {
    g_source_set_callback(source_, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(source_, nullptr);
  }
  ~Waker() {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;

 private:
  GSource* source_;
};

}  // namespace

bool run_main_loop_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  Waker waker;
  // The condition comes before the deadline, so one that already holds succeeds even with a limit
  // of zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

}  // namespace dorvi::test_support
