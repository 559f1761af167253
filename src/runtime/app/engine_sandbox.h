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

// Turns the sandbox on for every web process of the context when the
// machine allows it. Must run before the context starts its first one.
void confine_web_processes(WebKitWebContext* context);

}  // namespace dorvi::runtime
