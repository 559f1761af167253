#include "runtime/app/engine_sandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// What a machine's root shows of bubblewrap, WebKit's bus proxy and the
// kernel's user namespace switches; nothing set: the file is missing.
struct Machine {
  bool bubblewrap = true;
  bool bubblewrap_executable = true;
  bool bus_proxy = true;
  std::optional<std::string> max_user_namespaces = "127431\n";
  std::optional<std::string> unprivileged_userns_clone;
};

class FakeSystemRoot {
 public:
  explicit FakeSystemRoot(const Machine& machine) {
    fs::create_directories(root_ / "usr/bin");
    fs::create_directories(root_ / "proc/sys/user");
    fs::create_directories(root_ / "proc/sys/kernel");
    // Other programs and switches are always there.
    program("usr/bin/true", true);
    write("proc/sys/user/max_pid_namespaces", "127431\n");
    if (machine.bubblewrap) program("usr/bin/bwrap", machine.bubblewrap_executable);
    if (machine.bus_proxy) program("usr/bin/xdg-dbus-proxy", true);
    if (machine.max_user_namespaces) write("proc/sys/user/max_user_namespaces", *machine.max_user_namespaces);
    if (machine.unprivileged_userns_clone)
      write("proc/sys/kernel/unprivileged_userns_clone", *machine.unprivileged_userns_clone);
  }
  const fs::path& path() const { return root_; }

 private:
  void write(const char* relative, const std::string& text) { std::ofstream(root_ / relative) << text; }
  void program(const char* relative, bool executable) {
    write(relative, "#!/bin/sh\n");
    fs::permissions(root_ / relative, executable ? fs::perms(0755) : fs::perms(0644));
  }
  dorvi::test_support::ScratchFolder folder_{"sandbox-root"};
  const fs::path& root_ = folder_.path();
};

struct MachineCase {
  const char* name;
  Machine machine;
  // A piece of the reason given, or nullptr: the machine can confine.
  const char* obstacle;
};

class MachineSeen : public testing::TestWithParam<MachineCase> {};

TEST_P(MachineSeen, ObstacleNamesWhatIsMissing) {
  FakeSystemRoot root(GetParam().machine);
  auto obstacle = dorvi::runtime::sandbox_obstacle(root.path());
  if (!GetParam().obstacle) {
    EXPECT_EQ(obstacle, std::nullopt);
    return;
  }
  ASSERT_TRUE(obstacle.has_value());
  EXPECT_NE(obstacle->find(GetParam().obstacle), std::string::npos) << *obstacle;
}

Machine with(void (*change)(Machine&)) {
  Machine machine;
  change(machine);
  return machine;
}

INSTANTIATE_TEST_SUITE_P(
    Machines, MachineSeen,
    testing::Values(
        MachineCase{"usual_desktop", Machine{}, nullptr},
        MachineCase{"debian_switch_on", with([](Machine& m) { m.unprivileged_userns_clone = "1\n"; }), nullptr},
        MachineCase{"one_namespace_allowed", with([](Machine& m) { m.max_user_namespaces = "1\n"; }), nullptr},
        MachineCase{"no_bubblewrap", with([](Machine& m) { m.bubblewrap = false; }), "/usr/bin/bwrap"},
        MachineCase{"bubblewrap_not_executable", with([](Machine& m) { m.bubblewrap_executable = false; }),
                    "/usr/bin/bwrap"},
        MachineCase{"no_bus_proxy", with([](Machine& m) { m.bus_proxy = false; }), "/usr/bin/xdg-dbus-proxy"},
        MachineCase{"namespaces_limited_to_none", with([](Machine& m) { m.max_user_namespaces = "0\n"; }),
                    "max_user_namespaces = 0"},
        MachineCase{"kernel_without_user_namespaces", with([](Machine& m) { m.max_user_namespaces.reset(); }),
                    "no user namespaces"},
        MachineCase{"unreadable_limit", with([](Machine& m) { m.max_user_namespaces = "\n"; }),
                    "no user namespaces"},
        MachineCase{"debian_switch_off", with([](Machine& m) { m.unprivileged_userns_clone = "0\n"; }),
                    "unprivileged_userns_clone = 0"}),
    [](const testing::TestParamInfo<MachineCase>& info) { return std::string(info.param.name); });

struct DisplayCase {
  const char* name;
  const char* wayland_display;
  bool obstacle;
};

class WaylandDisplaySeen : public testing::TestWithParam<DisplayCase> {};

TEST_P(WaylandDisplaySeen, OnlyASocketGivenByItsPathIsAnObstacle) {
  auto obstacle = dorvi::runtime::wayland_socket_obstacle(GetParam().wayland_display);
  EXPECT_EQ(obstacle.has_value(), GetParam().obstacle);
  if (obstacle) {
    EXPECT_NE(obstacle->find(GetParam().wayland_display), std::string::npos) << *obstacle;
  }
}

INSTANTIATE_TEST_SUITE_P(Displays, WaylandDisplaySeen,
                         testing::Values(DisplayCase{"x11_session", nullptr, false},
                                         DisplayCase{"usual_name", "wayland-0", false},
                                         DisplayCase{"name_of_its_own", "wayland-e2e", false},
                                         DisplayCase{"path", "/run/user/1000/wayland-0", true},
                                         DisplayCase{"path_elsewhere", "/tmp/compositor/socket", true}),
                         [](const testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

}  // namespace
