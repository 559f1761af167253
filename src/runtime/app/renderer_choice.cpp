#include "runtime/app/renderer_choice.h"

#include <cstdlib>
#include <system_error>

namespace dorvi::runtime {
namespace {

constexpr char disable_dmabuf_variable[] = "WEBKIT_DISABLE_DMABUF_RENDERER";

// WebKit's own switches of the way it renders and of the device it renders
// with. A user who set any of them, to whatever value ("0" included), has
// chosen for themselves.
constexpr std::string_view user_renderer_variables[] = {
    disable_dmabuf_variable,
    "WEBKIT_FORCE_DMABUF_RENDERER",
    "WEBKIT_DISABLE_COMPOSITING_MODE",
    "WEBKIT_FORCE_COMPOSITING_MODE",
    "WEBKIT_DMABUF_RENDERER_DISABLE_GBM",
    "WEBKIT_DMABUF_RENDERER_FORCE_SHM",
    "WEBKIT_DMABUF_RENDERER_BUFFER_FORMAT",
    "WEBKIT_WEB_RENDER_DEVICE_FILE",
    "WEBKIT_SKIA_ENABLE_CPU_RENDERING",
};

bool is_present(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// The proprietary kernel module (the closed one and NVIDIA's open one alike,
// both under the name "nvidia") shows itself in /proc and /sys; nouveau,
// the free driver, has neither entry.
bool runs_nvidia_proprietary_driver(const std::filesystem::path& system_root) {
  return is_present(system_root / "proc/driver/nvidia/version") || is_present(system_root / "sys/module/nvidia");
}

}  // namespace

bool wants_shared_memory_renderer(const std::filesystem::path& system_root, const EnvironmentLookup& environment) {
  for (auto name : user_renderer_variables)
    if (environment(name)) return false;
  return runs_nvidia_proprietary_driver(system_root);
}

void choose_renderer() {
  auto real_environment = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  if (wants_shared_memory_renderer("/", real_environment)) setenv(disable_dmabuf_variable, "1", 0);
}

}  // namespace dorvi::runtime
