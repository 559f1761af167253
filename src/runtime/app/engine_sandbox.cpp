#include "runtime/app/engine_sandbox.h"

#include <unistd.h>

#include <fstream>
#include <string_view>

#include "runtime/glib_ptr.h"

namespace dorvi::runtime {
namespace {

// WebKit starts these by their installed paths, not through PATH.
constexpr char bubblewrap_path[] = "/usr/bin/bwrap";
constexpr char bus_proxy_path[] = "/usr/bin/xdg-dbus-proxy";

bool is_executable(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

// The number a /proc/sys file holds, or nothing when it is missing or holds
// no number.
std::optional<long> sysctl_value(const std::filesystem::path& path) {
  std::ifstream file(path);
  long value = 0;
  if (!(file >> value)) return std::nullopt;
  return value;
}

// The first line bubblewrap wrote, which names what it could not do.
std::string first_line(std::string_view text) {
  auto end = text.find('\n');
  return std::string(text.substr(0, end));
}

}  // namespace

std::optional<std::string> sandbox_obstacle(const std::filesystem::path& system_root) {
  std::filesystem::path relative_bubblewrap = std::string_view(bubblewrap_path).substr(1);
  std::filesystem::path relative_bus_proxy = std::string_view(bus_proxy_path).substr(1);
  if (!is_executable(system_root / relative_bubblewrap)) return std::string("no ") + bubblewrap_path;
  if (!is_executable(system_root / relative_bus_proxy)) return std::string("no ") + bus_proxy_path;
  auto user_namespaces = sysctl_value(system_root / "proc/sys/user/max_user_namespaces");
  if (!user_namespaces) return std::string("the kernel offers no user namespaces");
  if (*user_namespaces <= 0) return std::string("user namespaces are turned off (user.max_user_namespaces = 0)");
  // Debian's older kernels keep unprivileged ones behind a switch of their own.
  auto unprivileged = sysctl_value(system_root / "proc/sys/kernel/unprivileged_userns_clone");
  if (unprivileged && *unprivileged == 0)
    return std::string("unprivileged user namespaces are turned off (kernel.unprivileged_userns_clone = 0)");
  return std::nullopt;
}

std::optional<std::string> wayland_socket_obstacle(const char* wayland_display) {
  if (!wayland_display || !g_path_is_absolute(wayland_display)) return std::nullopt;
  return std::string("WAYLAND_DISPLAY is a path (") + wayland_display + "), which the sandbox does not let in";
}

std::optional<std::string> sandbox_trial_failure() {
  // The namespaces WebKit asks for, and a /proc of the new PID namespace:
  // a container's seccomp filter or an AppArmor rule can refuse the one
  // whatever /proc/sys says, and a /proc with parts masked by mounts over
  // them refuses the other.
  const char* argv[] = {bubblewrap_path, "--unshare-user", "--unshare-pid", "--unshare-net", "--unshare-uts",
                        "--ro-bind",     "/",              "/",             "--proc",        "/proc",
                        "--dev",         "/dev",           "--die-with-parent", "--",         "/bin/true",
                        nullptr};
  char* standard_error = nullptr;
  int wait_status = 0;
  ErrorPtr error;
  bool spawned = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                              nullptr, nullptr, &standard_error, &wait_status, error.out());
  CharPtr error_text(standard_error);
  if (!spawned) return std::string("cannot run ") + bubblewrap_path + ": " + error.message();
  if (g_spawn_check_wait_status(wait_status, nullptr)) return std::nullopt;
  std::string said = first_line(error_text ? error_text.get() : "");
  return std::string(bubblewrap_path) + " fails" + (said.empty() ? std::string() : ": " + said);
}

std::optional<std::string> confinement_obstacle() {
  auto obstacle = sandbox_obstacle("/");
  if (!obstacle) obstacle = wayland_socket_obstacle(g_getenv("WAYLAND_DISPLAY"));
  if (!obstacle) obstacle = sandbox_trial_failure();
  return obstacle;
}

void confine_web_processes(WebKitWebContext* context, const std::optional<std::string>& obstacle) {
  if (obstacle) {
    g_warning("the web engine runs without its sandbox: %s", obstacle->c_str());
    return;
  }
  webkit_web_context_set_sandbox_enabled(context, TRUE);
}

}  // namespace dorvi::runtime
