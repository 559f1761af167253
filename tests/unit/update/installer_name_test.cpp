/*
 * Checks how a suggested download name is reduced to a plain file name with a known installer
 * kind, or refused. Accepted names are compared with their cleaned form; refused ones with one of
 * two errors.
 */
#include "update/installer_name.h"

#include <gtest/gtest.h>

#include <string>

namespace dorvi::update {
namespace {

// 124 letters and the 4 of ".deb" make 128 bytes, the longest name accepted; one more letter is
// refused below.
const std::string longest_name = std::string(124, 'a') + ".deb";

TEST(UpdateInstallerName, CleansAcceptedNames) {
  struct Accepted {
    std::string suggested;
    std::string name;
    InstallerKind kind;
  };
  // Both slash styles cut off folders, dots at either end go, and spaces and brackets are dropped,
  // while the case of the letters stays.
  const Accepted cases[] = {
      {"C:\\Users\\me\\Downloads\\Setup 2.0 (x64).exe", "Setup2.0x64.exe", InstallerKind::exe},
      {"../../tools/app.AppImage", "app.AppImage", InstallerKind::appimage},
      {"dir/sub\\Tool.MSI", "Tool.MSI", InstallerKind::msi},
      {"...name.deb.", "name.deb", InstallerKind::deb},
      {"SETUP.EXE", "SETUP.EXE", InstallerKind::exe},
      {"dorvi-videoedit_1.2.0-x86_64.AppImage", "dorvi-videoedit_1.2.0-x86_64.AppImage", InstallerKind::appimage},
      {longest_name, longest_name, InstallerKind::deb},
      // Dropped bytes do not count towards the length.
      {std::string(124, 'a') + " .deb", longest_name, InstallerKind::deb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    auto cleaned = clean_installer_name(c.suggested);
    ASSERT_TRUE(cleaned.ok()) << cleaned.error();
    EXPECT_EQ(cleaned->name, c.name);
    EXPECT_EQ(cleaned->kind, c.kind);
  }
}

TEST(UpdateInstallerName, RefusesNames) {
  struct Refused {
    std::string suggested;
    std::string error;
  };
  // The order of the checks shows in the errors: the first row still has "exe" left once its
  // non-ASCII bytes are dropped, so its kind is at fault, while "(((.)))" cleans down to nothing
  // and is a bad name.
  const Refused cases[] = {
      {"\xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBA\xD0\xB0.exe", "unsupported installer kind"},
      {"notes.txt", "unsupported installer kind"},
      {"setup.exe.txt", "unsupported installer kind"},
      {"", "bad installer name"},
      {"/", "bad installer name"},
      {"../", "bad installer name"},
      {"C:\\Downloads\\", "bad installer name"},
      {"(((.)))", "bad installer name"},
      {"a" + longest_name, "bad installer name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    auto cleaned = clean_installer_name(c.suggested);
    ASSERT_FALSE(cleaned.ok()) << cleaned->name;
    EXPECT_EQ(cleaned.error(), c.error);
  }
}

}  // namespace
}  // namespace dorvi::update
