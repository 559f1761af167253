// Which of WebKit's renderers the process starts with. WebKit's DMA-BUF
// renderer cannot allocate its buffers on NVIDIA's proprietary driver, which
// leaves the window blank; its shared-memory renderer shows the page there,
// with compositing still on.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dorvi::runtime {

// The value of an environment variable, or nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Whether WebKit should be told to use shared memory instead of DMA-BUF:
// when the system under `system_root` ("/" on a real machine) runs NVIDIA's
// proprietary driver and the user has chosen no renderer of their own
// through WebKit's variables.
bool wants_shared_memory_renderer(const std::filesystem::path& system_root, const EnvironmentLookup& environment);

// Applies the choice for this process (system root "/", the real
// environment). Must run before WebKit starts and before any other thread
// reads the environment.
void choose_renderer();

}  // namespace dorvi::runtime
