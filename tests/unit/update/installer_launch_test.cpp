/*
 * Checks how a file name alone decides the way an installer is started: which program runs, with
 * which arguments, whether the file needs execute permission first, and whether it runs itself or
 * is handed to xdg-open.
 */
#include "update/installer_launch.h"

#include <gtest/gtest.h>

namespace dorvi::update {
namespace {

struct LaunchCase {
  std::string installer;
  std::string program;
  std::vector<std::string> arguments;
  bool make_executable;
  bool runs_itself;
};

TEST(UpdateInstallerLaunch, ChoosesByFileName) {
  const std::vector<std::string> silent_update{"/S", "/UPDATE", "/R"};
  // The ending is compared without regard to case, as Setup.EXE shows. In the last row the path
  // ends in a slash, so it has no file name, and the folder's .exe does not count.
  const LaunchCase cases[] = {
      {"/t/dorvi-update/Setup.EXE", "/t/dorvi-update/Setup.EXE", silent_update, false, true},
      {"/t/dorvi-update/setup.msi", "/t/dorvi-update/setup.msi", silent_update, false, true},
      {"dorvi-update/Tool.AppImage", "dorvi-update/Tool.AppImage", {}, true, true},
      {"/t/dorvi-update/tool.deb", "xdg-open", {"/t/dorvi-update/tool.deb"}, false, false},
      {"/t/dorvi-update.exe/", "xdg-open", {"/t/dorvi-update.exe/"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installer);
    InstallerLaunch launch = installer_launch(c.installer);
    EXPECT_EQ(launch.child.program, c.program);
    EXPECT_EQ(launch.child.arguments, c.arguments);
    EXPECT_EQ(launch.child.output, os::ChildOutput::discard);
    EXPECT_EQ(launch.make_executable, c.make_executable);
    EXPECT_EQ(launch.runs_itself, c.runs_itself);
  }
}

}  // namespace
}  // namespace dorvi::update
