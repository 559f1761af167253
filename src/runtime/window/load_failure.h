// Why a top-level load failed, in the terms a user is told, and whether the
// window should step in at all.
#pragma once

#include <glib.h>

#include <optional>

namespace dorvi::runtime {

enum class LoadFailure {
  name_not_resolved,
  refused,
  reset,
  timed_out,
  unreachable,
  network,     // another transport failure
  not_secure,  // TLS: never bypassed and never retried by itself
};

// The failure behind a load-failed error, or nothing when the window leaves
// it to the engine: cancelled loads, policy decisions (a download, say), and
// addresses no network can fix (an unknown scheme, a missing asset).
std::optional<LoadFailure> classify_load_failure(const GError* error);

}  // namespace dorvi::runtime
