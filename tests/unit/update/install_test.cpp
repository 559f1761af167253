/*
 * Takes an installer download through begin, chunk and install on real files, and checks when
 * install starts a program and when it refuses with a reason. The slot carries the state from step
 * to step: update_begin fills its record, update_chunk adds bytes to the file, and update_install
 * judges the result. Tests step in between those calls by replacing files, folders, descriptors or
 * mounts. They then look at the error text, at a counter of requested exits, and at marker files
 * that a started script would leave behind.
 */
#include "update/install.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "update/download.h"
#include "update/folder_chain.h"
#include "update/installer_file.h"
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

// TMPDIR points into a scratch folder for the life of a test, so downloads land there. The helpers
// work on the one slot, which lets a test change its record between two steps.
class UpdateInstall : public ::testing::Test {
 protected:
  // The installer as the page would send it: begun, then one chunk.
  fs::path download(std::string_view name, std::string_view content, std::optional<std::uint64_t> total) {
    // The total is passed on unchecked, so a test can announce a size that differs from the
    // content it sends.
    auto begun = update_begin(slot, name, total);
    EXPECT_TRUE(begun.ok()) << begun.error();
    auto progress = update_chunk(slot, encode_base64(content));
    EXPECT_TRUE(progress.ok()) << progress.error();
    return slot.record->path;
  }

  runtime::CommandResult install() {
    // The exit callback only counts, so the test process lives on: the count is 1 after an install
    // that started something and stays 0 after a refusal.
    return update_install(slot, [this] { ++exits_started; });
  }

  // Declaration order matters: the environment change needs the scratch path, so the folder comes
  // first. Destruction runs backwards, so the slot goes before TMPDIR is restored and the folder
  // is removed.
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

// The cases share one slot, so this also relies on update_begin accepting a slot that still holds
// a refused download.
TEST_F(UpdateInstall, RefusesUnfinishedOrOddDownloads) {
  struct RefusalCase {
    std::string what;
    std::function<void()> prepare;
    std::string error;
  };
  // The first three cases fail on what is on disk: nothing at all, 15 bytes where 5 were received,
  // or no file. In the last two the disk agrees with the 5 bytes received, and only the announced
  // total (3 or 10) is wrong, which gives the other error.
  const RefusalCase cases[] = {
      {"empty file", [this] { ASSERT_TRUE(update_begin(slot, "a.deb", std::nullopt).ok()); }, "incomplete download"},
      {"file longer than received",
       [this] {
         fs::path path = download("a.deb", "hello", std::nullopt);
         // Writing through the path truncates and refills the same file, so this is a wrong length
         // and not a replaced file.
         write_file(path, "hello, and more");
       },
       "incomplete download"},
      {"file gone", [this] { fs::remove(download("a.deb", "hello", std::nullopt)); }, "incomplete download"},
      {"more received than announced", [this] { download("a.deb", "hello", 3); }, "size mismatch"},
      {"less received than announced", [this] { download("a.deb", "hello", 10); }, "size mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An ASSERT that fails inside the lambda leaves only the lambda, so the loop would still go on
    // to install.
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
  // Without this check the test could pass on a file that had mode 0755 from the start. The mask
  // drops the file type and keeps the permission and special bits.
  ASSERT_NE(before.st_mode & 07777, 0755u);

  auto installed = install();
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(*installed, runtime::Json(installer.string()));
  struct stat after;
  ASSERT_EQ(::stat(installer.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0755u);
  // The script runs as a process of its own and may write the marker after install has returned,
  // hence the wait.
  EXPECT_TRUE(wait_for_file(marker));
  EXPECT_EQ(exits_started, 1);
  // A successful start leaves the record in the slot.
  EXPECT_TRUE(slot.record);
}

TEST_F(UpdateInstall, ExeWithoutExecutePermissionKeepsShellRunning) {
  // Two bytes announced and two sent, so the size checks pass and the start itself is what fails.
  // An .exe is not made executable first, so the system answers EACCES, which is 13.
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
  // The script writes its argument count and first argument to a side file and then renames it.
  // The wait below only looks for existence, so writing the marker directly could let the test
  // read it half written.
  write_script(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + marker.string() + ".part'\nmv '" +
                                     marker.string() + ".part' '" + marker.string() + "'\n");
  // The fake program's folder goes in front and the old PATH stays behind it, because the script
  // still needs to find mv.
  ScopedEnvironment path("PATH", bin.string() + ":" + std::getenv("PATH"));
  // No total announced: there is nothing to compare the size with.
  fs::path installer = download("pkg.deb", "!<arch>\n", std::nullopt);

  auto installed = install();
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(*installed, runtime::Json(installer.string()));
  ASSERT_TRUE(wait_for_file(marker));
  // The leading 1 proves that the path arrived as a single argument.
  EXPECT_EQ(read_file(marker), "1\n" + installer.string() + "\n");
  EXPECT_EQ(exits_started, 1);
}

TEST_F(UpdateInstall, MissingXdgOpenKeepsShellRunning) {
  fs::path empty_bin = scratch.path() / "empty-bin";
  fs::create_directory(empty_bin);
  // PATH holds nothing but an empty folder, so the lookup of xdg-open fails with ENOENT, which is
  // 2.
  ScopedEnvironment path("PATH", empty_bin.string());
  download("pkg.deb", "!<arch>\n", std::nullopt);
  auto installed = install();
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("(os error 2)"), std::string::npos) << installed.error();
  EXPECT_EQ(exits_started, 0);
}

// A stand-in AppImage that leaves `marker` behind when it runs.
std::string marking_script(const fs::path& marker, std::string_view word) {
  return "#!/bin/sh\necho " + std::string(word) + " > '" + marker.string() + "'\n";
}

// Another user swapping what the path names between begin and install:
// the rest of the download still reaches the genuine file, and install
// starts nothing.
TEST_F(UpdateInstall, RefusesWhatWasSwappedInAfterBegin) {
  // `folder` selects the expectations: with the whole folder moved, the genuine file still has its
  // name inside it; with only the file replaced, it has no name left.
  struct SwapCase {
    std::string what;
    std::function<void(const fs::path& installer, const std::string& planted)> swap;
    std::string refusal;  // the path that the refusal names comes after this
    bool folder;
  };
  const SwapCase cases[] = {
      {"folder renamed and replaced",
       [this](const fs::path& installer, const std::string& planted) {
         fs::rename(installer.parent_path(), scratch.path() / "moved");
         // The second argument makes the new folder take its attributes from the scratch folder;
         // the next line then narrows them to the owner.
         fs::create_directory(installer.parent_path(), scratch.path());
         fs::permissions(installer.parent_path(), fs::perms(0700));
         write_script(installer, planted);
       },
       "update folder ", true},
      {"file replaced",
       [](const fs::path& installer, const std::string& planted) {
         // Removing first makes the planted script a different file. Writing over the path would
         // only change the content of the genuine one.
         fs::remove(installer);
         write_script(installer, planted);
       },
       "installer file ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path marker = scratch.path() / "marker";
    std::string genuine = marking_script(marker, "genuine");
    std::string planted = marking_script(marker, "planted");
    // Equal lengths keep the size checks from being the reason for the refusal, since the planted
    // file has just the size that was announced.
    ASSERT_EQ(genuine.size(), planted.size());
    auto begun = update_begin(slot, "Tool.AppImage", genuine.size());
    ASSERT_TRUE(begun.ok()) << begun.error();
    fs::path installer = slot.record->path;
    // Six bytes go in before the swap and the remainder after it, so the second chunk has to deal
    // with a path that now names something else.
    ASSERT_TRUE(update_chunk(slot, encode_base64(genuine.substr(0, 6))).ok());
    c.swap(installer, planted);

    auto rest = update_chunk(slot, encode_base64(genuine.substr(6)));
    if (c.folder) {
      ASSERT_TRUE(rest.ok()) << rest.error();
      EXPECT_EQ(read_file(scratch.path() / "moved" / "Tool.AppImage"), genuine);
    } else {
      // The genuine file is gone from the folder: the download cannot go on.
      ASSERT_FALSE(rest.ok());
      EXPECT_EQ(rest.error(),
                "installer file " + installer.string() + " was moved or replaced after the download began");
    }
    auto installed = install();
    ASSERT_FALSE(installed.ok());
    fs::path named = c.folder ? installer.parent_path() : installer;
    EXPECT_EQ(installed.error(), c.refusal + named.string() + " was moved or replaced after the download began");
    // The refused install neither ran nor altered what was planted.
    EXPECT_EQ(read_file(installer), planted);
    EXPECT_EQ(exits_started, 0);
    EXPECT_FALSE(fs::exists(marker));
    // Clears the target of the rename before another round. remove_all accepts a missing path, so
    // this also works after the case that moved nothing.
    fs::remove_all(scratch.path() / "moved");
  }
}

// A flush that fails (a pipe cannot be flushed, exactly as a failed
// write-back cannot) is a failed write: install refuses, now and later.
TEST_F(UpdateInstall, FailedFlushRefusesTheInstall) {
  fs::path marker = scratch.path() / "marker";
  download("Tool.AppImage", marking_script(marker, "started"), std::nullopt);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Owning the read end here closes it when the test ends; the write end goes to the record.
  FileDescriptor reading(ends[0]);
  // The content is already in the file and matches the received count, so only the flush of this
  // descriptor can fail. Flushing a pipe gives EINVAL, which is 22.
  slot.record->file = FileDescriptor(ends[1]);

  auto installed = install();
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "Invalid argument (os error 22)");
  // The second try no longer has the pipe error to report, yet it must not pass: the failure has
  // to outlast the call that met it.
  installed = install();
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "incomplete download");
  EXPECT_EQ(exits_started, 0);
  EXPECT_FALSE(fs::exists(marker));
}

// A mount namespace of this test process's own, so that a mount made here
// is seen by nothing else; the reason when there can be none.
std::optional<std::string> enter_own_mount_namespace() {
  // Root may unshare mounts directly, while an ordinary user needs a user namespace along with it.
  // Nothing undoes the unshare, so it lasts for the rest of the process; once the maps are written
  // the process has uid 0 inside, and a second call takes the other branch.
  if (::geteuid() != 0) {
    // Both ids must be read before the unshare, because afterwards they show as the overflow id
    // until the maps are written.
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "no user namespace: " + std::string(std::strerror(errno));
    // The kernel accepts a gid_map from an unprivileged process only after setgroups has been
    // denied, so this write comes first.
    write_file("/proc/self/setgroups", "deny");
    // The fields are inside id, outside id and length: for uid 1000 the line is "0 1000 1", which
    // makes that one user root inside.
    write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  } else if (::unshare(CLONE_NEWNS) != 0) {
    return "no mount namespace: " + std::string(std::strerror(errno));
  }
  // A new mount namespace can still share propagation with the old one; making the whole tree
  // private keeps later mounts from spreading back.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return "cannot make mounts private: " + std::string(std::strerror(errno));
  }
  return std::nullopt;
}

// A file system that fills up part of the way through a download: the
// chunk that does not fit fails with the system's error, and the install
// that follows refuses.
TEST_F(UpdateInstall, FullFileSystemFailsTheChunkAndTheInstall) {
  if (auto reason = enter_own_mount_namespace()) GTEST_SKIP() << "cannot mount a small file system: " << *reason;
  if (!open_checked_chain(scratch.path()).folder.valid()) {
    GTEST_SKIP() << "in a user namespace of an ordinary user, the folders above belong to ids it does not map, "
                    "which no update folder may sit under";
  }
  fs::path small = scratch.path() / "small";
  fs::create_directory(small);
  // The sizes are chosen against 16 KiB: the first 12 KiB chunk fits, the second would bring the
  // file to 24 KiB and cannot.
  ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k,mode=0700"), 0) << std::strerror(errno);
  struct Unmount {
    fs::path at;
    // Runs on an early return from a failed ASSERT too. The slot outlives the test body and may
    // still have a file open in the mount, so a plain unmount could fail as busy; a lazy one does
    // not.
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};
  ScopedEnvironment small_temp("TMPDIR", small.string());

  fs::path marker = scratch.path() / "marker";
  std::string script = marking_script(marker, "started");
  // Padding with '#' after the script's last newline is one long shell comment, so the file would
  // still run and leave the marker if install wrongly started it.
  std::string content = script + std::string(24 * 1024 - script.size(), '#');
  ASSERT_TRUE(update_begin(slot, "Tool.AppImage", content.size()).ok());
  auto first = update_chunk(slot, encode_base64(content.substr(0, 12 * 1024)));
  ASSERT_TRUE(first.ok()) << first.error();
  auto second = update_chunk(slot, encode_base64(content.substr(12 * 1024)));
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "No space left on device (os error 28)");
  // The failed chunk adds nothing to the count, even if part of it reached the disk.
  EXPECT_EQ(slot.record->received, 12u * 1024);

  auto installed = install();
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "incomplete download");
  EXPECT_EQ(exits_started, 0);
  EXPECT_FALSE(fs::exists(marker));
}

// A file system made read-only once the installer is written: the
// permission change fails, and the install says so instead of leaving the
// start to fail for want of execute permission.
TEST_F(UpdateInstall, ReadOnlyFileSystemFailsTheInstallWithItsReason) {
  if (auto reason = enter_own_mount_namespace()) GTEST_SKIP() << "cannot mount a file system: " << *reason;
  if (!open_checked_chain(scratch.path()).folder.valid()) {
    GTEST_SKIP() << "in a user namespace of an ordinary user, the folders above belong to ids it does not map, "
                    "which no update folder may sit under";
  }
  fs::path mounted = scratch.path() / "mounted";
  fs::create_directory(mounted);
  ASSERT_EQ(::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=64k,mode=0700"), 0) << std::strerror(errno);
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mounted};
  ScopedEnvironment mounted_temp("TMPDIR", mounted.string());

  fs::path marker = scratch.path() / "marker";
  fs::path installer = download("Tool.AppImage", marking_script(marker, "started"), std::nullopt);
  // A file open for writing keeps the file system from turning read-only.
  ASSERT_EQ(finish_writing(*slot.record), std::nullopt);
  ASSERT_EQ(::mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);

  auto installed = install();
  ASSERT_FALSE(installed.ok());
  // EROFS is 30. The message names the step and the path, which a failed start could not do.
  EXPECT_EQ(installed.error(),
            "cannot make installer file " + installer.string() + " executable: Read-only file system (os error 30)");
  EXPECT_EQ(exits_started, 0);
  EXPECT_FALSE(fs::exists(marker));
}

// What happened to the file or its folder between the checks and the
// permission change comes back as the reason, and nothing is changed.
TEST_F(UpdateInstall, MakeExecutableReportsWhatStoodInItsWay) {
  // The error is built by a function because the installer path is known only once the download
  // has begun.
  struct Case {
    std::string what;
    std::function<void(Download&)> meddle;
    std::function<std::string(const fs::path& installer)> error;
  };
  // make_executable is called directly here, without the checks that install makes before it.
  // Putting the installer's own descriptor in place of the folder's gives ENOTDIR, which shows
  // that the file is looked up relative to the folder descriptor and not by its full path.
  const Case cases[] = {
      {"file removed", [](Download& d) { fs::remove(d.path); },
       [](const fs::path& installer) {
         return "cannot make installer file " + installer.string() +
                " executable: No such file or directory (os error 2)";
       }},
      {"folder descriptor that is no folder",
       [](Download& d) { d.folder = FileDescriptor(::open(d.path.c_str(), O_RDONLY | O_CLOEXEC)); },
       [](const fs::path& installer) {
         return "cannot make installer file " + installer.string() + " executable: Not a directory (os error 20)";
       }},
      {"file replaced",
       [](Download& d) {
         fs::remove(d.path);
         write_file(d.path, "planted");
       },
       [](const fs::path& installer) {
         return "installer file " + installer.string() + " was moved or replaced after the download began";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path installer = download("Tool.AppImage", "#!/bin/sh\n", std::nullopt);
    c.meddle(*slot.record);
    EXPECT_EQ(make_executable(*slot.record), c.error(installer));
    struct stat info;
    // In the removed case nothing stands at the path and stat fails; in the other two the file
    // found there must not have become 0755.
    if (::stat(installer.c_str(), &info) == 0) {
      EXPECT_NE(info.st_mode & 07777, 0755u);
    }
  }
}

TEST(UpdateFlushAndClose, ReportsTheFirstFailure) {
  ScratchFolder scratch;
  FileDescriptor file(::open((scratch.path() / "f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(file.valid());
  // The result is 0 or an errno value, and the descriptor is invalid afterwards either way, so a
  // failed flush does not leave it open.
  EXPECT_EQ(flush_and_close(file), 0);
  EXPECT_FALSE(file.valid());
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  FileDescriptor reading(ends[0]);
  FileDescriptor writing(ends[1]);
  EXPECT_EQ(flush_and_close(writing), EINVAL);
  EXPECT_FALSE(writing.valid());
}

}  // namespace
}  // namespace dorvi::update
