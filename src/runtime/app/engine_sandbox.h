// Whether WebKit's web processes can run confined by its own sandbox
// (bubblewrap: namespaces of their own and a seccomp filter). Turned on where
// the machine allows it; elsewhere the window still shows its page, and
// says once that the engine runs unconfined.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>

namespace dorvi::runtime {

// Why the machine under `system_root` ("/" on a real one) cannot confine a
// web process, by what its files show: nothing when they show no obstacle.
std::optional<std::string> sandbox_obstacle(const std::filesystem::path& system_root);

// Why a web process in the sandbox could not reach the Wayland compositor
// named by `wayland_display` (the variable's value, null when unset):
// WebKit lets in only a socket named inside the runtime folder, not one
// given by its path.
std::optional<std::string> wayland_socket_obstacle(const char* wayland_display);

// Why bubblewrap fails to start a program in namespaces of its own, as
// WebKit would start a web process: nothing when it succeeds.
std::optional<std::string> sandbox_trial_failure();

// Why this machine cannot confine a web process: each of the above in turn,
// the trial run last (it takes milliseconds, so start-up runs it on a thread
// of its own meanwhile). Nothing when the sandbox can be turned on.
std::optional<std::string> confinement_obstacle();

// Turns the sandbox on for every web process of the context unless there is
// an obstacle, which it then reports once. Must run before the context
// starts its first one.
void confine_web_processes(WebKitWebContext* context, const std::optional<std::string>& obstacle);

}  // namespace dorvi::runtime
