#include "update/installer_launch.h"

#include <gtest/gtest.h>

namespace dorvi::update {
namespace {

struct LaunchCase {
  std::string installer;
  std::string program;
  std::vector<std::string> arguments;
  bool make_executable;
};

TEST(UpdateInstallerLaunch, ChoosesByFileName) {
  const std::vector<std::string> silent_update{"/S", "/UPDATE", "/R"};
  const LaunchCase cases[] = {
      {"/t/dorvi-update/Setup.EXE", "/t/dorvi-update/Setup.EXE", silent_update, false},
      {"/t/dorvi-update/setup.msi", "/t/dorvi-update/setup.msi", silent_update, false},
      {"dorvi-update/Tool.AppImage", "dorvi-update/Tool.AppImage", {}, true},
      {"/t/dorvi-update/tool.deb", "xdg-open", {"/t/dorvi-update/tool.deb"}, false},
      {"/t/dorvi-update.exe/", "xdg-open", {"/t/dorvi-update.exe/"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installer);
    InstallerLaunch launch = installer_launch(c.installer);
    EXPECT_EQ(launch.child.program, c.program);
    EXPECT_EQ(launch.child.arguments, c.arguments);
    EXPECT_EQ(launch.child.output, os::ChildOutput::discard);
    EXPECT_EQ(launch.make_executable, c.make_executable);
  }
}

}  // namespace
}  // namespace dorvi::update
