/*
 * Checks when wants_shared_memory_renderer says yes: on a machine showing NVIDIA's proprietary
 * driver, unless the environment already holds a renderer choice. Both inputs are passed in, a
 * folder standing in for the system root and a lookup function over a map, so the result does not
 * depend on the machine or environment running the test. DriverSeen varies the driver under a
 * usual session; UserChoice keeps the driver and adds one variable.
 */
#include "runtime/app/renderer_choice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// What a machine shows of its graphics driver, as files under its root.
enum class Driver { none, nouveau, nvidia_proc_entry, nvidia_module, nvidia_both };

// A system root of its own, made and removed by each test.
class FakeSystemRoot {
 public:
  explicit FakeSystemRoot(Driver driver) {
    // Every machine has other modules and other /proc/driver entries.
    fs::create_directories(root_ / "sys/module/snd");
    fs::create_directories(root_ / "proc/driver");
    // The proc/driver folder exists on every fake machine, so its presence alone must not count as
    // a sign of NVIDIA's driver.
    write(root_ / "proc/driver/rtc", "rtc_time\t: 12:00:00\n");
    // Nouveau drives NVIDIA cards too, but is the open driver and must not bring the shared-memory
    // renderer.
    if (driver == Driver::nouveau) fs::create_directories(root_ / "sys/module/nouveau/parameters");
    if (driver == Driver::nvidia_proc_entry || driver == Driver::nvidia_both) {
      fs::create_directories(root_ / "proc/driver/nvidia");
      write(root_ / "proc/driver/nvidia/version",
            "NVRM version: NVIDIA UNIX x86_64 Kernel Module  535.183.01\nGCC version:  gcc version 12.2.0\n");
    }
    if (driver == Driver::nvidia_module || driver == Driver::nvidia_both)
      fs::create_directories(root_ / "sys/module/nvidia/parameters");
  }
  const fs::path& path() const { return root_; }

 private:
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // code under test reads it. It creates no folders and reports no failure, so the parent folder
  // must be made first.
  static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
  dorvi::test_support::ScratchFolder folder_{"renderer-root"};
  // Refers into folder_, so it must stay declared after it: members are initialised in declaration
  // order.
  const fs::path& root_ = folder_.path();
};

// The map moves into the returned function, which can therefore outlive the caller's variables. A
// name that is not set gives nullopt, while one set to nothing gives an empty string; the
// dmabuf_set_empty case relies on that difference.
dorvi::runtime::EnvironmentLookup environment_of(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    auto found = variables.find(std::string(name));
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

// A desktop session's usual variables, WebKit's that pick no renderer among them.
std::map<std::string, std::string> session(std::map<std::string, std::string> extra = {}) {
  // WEBKIT_DEBUG is here on purpose: if every WEBKIT_ name counted as a renderer choice, the
  // NVIDIA rows of DriverSeen would fail.
  std::map<std::string, std::string> variables = {
      {"XDG_SESSION_TYPE", "wayland"},
      {"WAYLAND_DISPLAY", "wayland-0"},
      {"GDK_BACKEND", "wayland"},
      {"WEBKIT_DEBUG", "Network"},
      {"__GLX_VENDOR_LIBRARY_NAME", "nvidia"},
  };
  // merge keeps the entries already present, so extra can add variables but not replace one:
  // passing GDK_BACKEND as x11 would still leave wayland.
  variables.merge(extra);
  return variables;
}

struct DriverCase {
  const char* name;
  Driver driver;
  bool shared_memory;
};

class DriverSeen : public testing::TestWithParam<DriverCase> {};

TEST_P(DriverSeen, SharedMemoryOnlyOnNvidiasProprietaryDriver) {
  FakeSystemRoot root(GetParam().driver);
  EXPECT_EQ(dorvi::runtime::wants_shared_memory_renderer(root.path(), environment_of(session())),
            GetParam().shared_memory);
}

// Either trace of the driver is enough, the proc entry or the loaded module.
INSTANTIATE_TEST_SUITE_P(
    Machines, DriverSeen,
    testing::Values(DriverCase{"no_gpu_driver", Driver::none, false},
                    DriverCase{"nouveau", Driver::nouveau, false},
                    DriverCase{"nvidia_proc_entry", Driver::nvidia_proc_entry, true},
                    DriverCase{"nvidia_kernel_module", Driver::nvidia_module, true},
                    DriverCase{"nvidia_proc_entry_and_module", Driver::nvidia_both, true}),
    [](const testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.name); });

// A root that does not exist must give false rather than throw. The table's cases run as
// Machines/DriverSeen, so this plain test can share the suite name.
TEST(DriverSeen, MissingSystemRootMeansNoDriver) {
  EXPECT_FALSE(dorvi::runtime::wants_shared_memory_renderer("/nonexistent/system/root", environment_of(session())));
}

struct UserChoiceCase {
  const char* name;
  const char* variable;
  const char* value;
};

class UserChoice : public testing::TestWithParam<UserChoiceCase> {};

// On the very machine where the shell would choose, a user's own choice wins,
// whichever way it goes.
TEST_P(UserChoice, IsLeftAlone) {
  // With the plain session this machine gives true, as DriverSeen shows, so a false here comes
  // from the added variable.
  FakeSystemRoot root(Driver::nvidia_both);
  auto variables = session({{GetParam().variable, GetParam().value}});
  EXPECT_FALSE(dorvi::runtime::wants_shared_memory_renderer(root.path(), environment_of(variables)));
}

// That the variable is set is what counts, not its value: 0, 1 and an empty string all leave the
// choice to the user.
INSTANTIATE_TEST_SUITE_P(
    WebKitVariables, UserChoice,
    testing::Values(UserChoiceCase{"dmabuf_kept_on", "WEBKIT_DISABLE_DMABUF_RENDERER", "0"},
                    UserChoiceCase{"dmabuf_turned_off", "WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                    UserChoiceCase{"dmabuf_set_empty", "WEBKIT_DISABLE_DMABUF_RENDERER", ""},
                    UserChoiceCase{"compositing_off", "WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                    UserChoiceCase{"compositing_forced", "WEBKIT_FORCE_COMPOSITING_MODE", "1"},
                    UserChoiceCase{"gbm_off", "WEBKIT_DMABUF_RENDERER_DISABLE_GBM", "1"},
                    UserChoiceCase{"shm_forced", "WEBKIT_DMABUF_RENDERER_FORCE_SHM", "1"},
                    UserChoiceCase{"dmabuf_forced", "WEBKIT_FORCE_DMABUF_RENDERER", "1"},
                    UserChoiceCase{"buffer_format", "WEBKIT_DMABUF_RENDERER_BUFFER_FORMAT", "XR24"},
                    // A hybrid laptop's user who renders on the other GPU.
                    UserChoiceCase{"render_device", "WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/renderD128"},
                    UserChoiceCase{"cpu_rendering", "WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}),
    [](const testing::TestParamInfo<UserChoiceCase>& info) { return std::string(info.param.name); });

}  // namespace
