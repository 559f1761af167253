#include "update/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "update/download.h"
#include "update_test_support.h"

namespace dorvi::update {
namespace {

namespace fs = std::filesystem;
using test_support::encode_base64;
using test_support::read_file;
using test_support::ScopedEnvironment;
using test_support::ScratchFolder;
using test_support::wait_for_file;
using test_support::write_file;
using test_support::write_script;

class UpdateInstall : public ::testing::Test {
 protected:
  // The installer as the page would send it: begun, then one chunk.
  fs::path download(std::string_view name, std::string_view content, std::optional<std::uint64_t> total) {
    auto begun = update_begin(slot, name, total);
    EXPECT_TRUE(begun.ok()) << begun.error();
    auto progress = update_chunk(slot, encode_base64(content));
    EXPECT_TRUE(progress.ok()) << progress.error();
    return slot.record->path;
  }

  runtime::CommandResult install() {
    return update_install(slot, [this] { ++exits_started; });
  }

  ScratchFolder scratch;
  ScopedEnvironment temp{"TMPDIR", scratch.path().string()};
  DownloadSlot slot;
  int exits_started = 0;
};

TEST_F(UpdateInstall, NeedsDownload) {
  auto installed = install();
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "no download in progress");
  EXPECT_EQ(exits_started, 0);
}

TEST_F(UpdateInstall, RefusesUnfinishedOrOddDownloads) {
  struct RefusalCase {
    std::string what;
    std::function<void()> prepare;
    std::string error;
  };
  const RefusalCase cases[] = {
      {"empty file", [this] { ASSERT_TRUE(update_begin(slot, "a.deb", std::nullopt).ok()); }, "incomplete download"},
      {"file longer than received",
       [this] {
         fs::path path = download("a.deb", "hello", std::nullopt);
         write_file(path, "hello, and more");
       },
       "incomplete download"},
      {"file gone", [this] { fs::remove(download("a.deb", "hello", std::nullopt)); }, "incomplete download"},
      {"more received than announced", [this] { download("a.deb", "hello", 3); }, "size mismatch"},
      {"less received than announced", [this] { download("a.deb", "hello", 10); }, "size mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    auto installed = install();
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error(), c.error);
  }
  EXPECT_EQ(exits_started, 0);
}

TEST_F(UpdateInstall, AppImageIsMadeExecutableAndRun) {
  fs::path marker = scratch.path() / "marker";
  fs::path installer = download("Tool.AppImage", "#!/bin/sh\necho started > '" + marker.string() + "'\n", std::nullopt);
  struct stat before;
  ASSERT_EQ(::stat(installer.c_str(), &before), 0);
  ASSERT_NE(before.st_mode & 07777, 0755u);

  auto installed = install();
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(*installed, runtime::Json(installer.string()));
  struct stat after;
  ASSERT_EQ(::stat(installer.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0755u);
  EXPECT_TRUE(wait_for_file(marker));
  EXPECT_EQ(exits_started, 1);
  EXPECT_TRUE(slot.record);
}

TEST_F(UpdateInstall, ExeWithoutExecutePermissionKeepsShellRunning) {
  download("Setup.exe", "MZ", 2);
  auto installed = install();
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("(os error 13)"), std::string::npos) << installed.error();
  EXPECT_EQ(exits_started, 0);
}

TEST_F(UpdateInstall, DebIsOpenedWithXdgOpenFromPath) {
  fs::path bin = scratch.path() / "bin";
  fs::create_directory(bin);
  fs::path marker = scratch.path() / "opened";
  write_script(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + marker.string() + ".part'\nmv '" +
                                     marker.string() + ".part' '" + marker.string() + "'\n");
  ScopedEnvironment path("PATH", bin.string() + ":" + std::getenv("PATH"));
  // No total announced: there is nothing to compare the size with.
  fs::path installer = download("pkg.deb", "!<arch>\n", std::nullopt);

  auto installed = install();
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(*installed, runtime::Json(installer.string()));
  ASSERT_TRUE(wait_for_file(marker));
  EXPECT_EQ(read_file(marker), "1\n" + installer.string() + "\n");
  EXPECT_EQ(exits_started, 1);
}

TEST_F(UpdateInstall, MissingXdgOpenKeepsShellRunning) {
  fs::path empty_bin = scratch.path() / "empty-bin";
  fs::create_directory(empty_bin);
  ScopedEnvironment path("PATH", empty_bin.string());
  download("pkg.deb", "!<arch>\n", std::nullopt);
  auto installed = install();
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("(os error 2)"), std::string::npos) << installed.error();
  EXPECT_EQ(exits_started, 0);
}

}  // namespace
}  // namespace dorvi::update
