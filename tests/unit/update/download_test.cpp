/*
 * Drives an installer download through its two calls: update_begin chooses a private folder,
 * creates an empty file there and fills the slot's record, and update_chunk decodes base64,
 * appends it to that file and counts the bytes. Both share the slot, so a begin has to succeed
 * before a chunk can. The tests pin the order in which folders are tried: dorvi-update in the
 * temporary folder, dorvi-update-<uid> beside it, then dorvi-update in the user's cache folder.
 * They steer this through TMPDIR and XDG_CACHE_HOME, and some need root to set up folders of a
 * second user.
 */
#include "update/download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <vector>

#include "update_test_support.h"

namespace dorvi::update {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEffectiveUser;
using test_support::ScopedEnvironment;
using test_support::ScopedWorkingDirectory;
using test_support::ScratchFolder;
using test_support::read_file;
using test_support::write_file;

// Member order matters: temp and folder are initialised from scratch, so scratch has to come
// first. Destruction runs the other way, so the TMPDIR override ends before the scratch folder
// does.
class UpdateDownload : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  ScopedEnvironment temp{"TMPDIR", scratch.path().string()};
  fs::path folder = scratch.path() / "dorvi-update";
  DownloadSlot slot;
};

// Uids that no test user has: the owner of folders in the way, and the
// ordinary user that a test runs as.
constexpr uid_t other_uid = 4242;
constexpr uid_t user_uid = 4243;

// Reads the effective uid at the time of the call, so uid 1000 gives "dorvi-update-1000".
std::string own_folder_name() { return "dorvi-update-" + std::to_string(::geteuid()); }

// The link test comes first because is_directory and file_size follow links. A link passes by
// still being a link; what it leads to has to be checked separately.
bool holds_nothing(const fs::path& path) {
  if (fs::is_symlink(path)) return true;
  return fs::is_directory(path) ? fs::is_empty(path) : fs::file_size(path) == 0;
}

// lstat looks at the entry itself, not at what a link leads to. The mask keeps the setuid, setgid
// and sticky bits too, so comparing with 0700 also shows that none of those is set.
mode_t permission_bits(const fs::path& path) {
  struct stat info;
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST_F(UpdateDownload, BeginCreatesPrivateFolderAndEmptyFile) {
  // Neither "missing" nor "parents" exists yet, so begin has to create the whole chain above its
  // own folder.
  fs::path temp_dir = scratch.path() / "missing" / "parents";
  ScopedEnvironment nested("TMPDIR", temp_dir.string());
  // Only the last part of the given name is used: "downloads/Setup.deb" ends up as Setup.deb
  // directly in the update folder.
  auto begun = update_begin(slot, "downloads/Setup.deb", 10);
  ASSERT_TRUE(begun.ok()) << begun.error();
  fs::path installer = temp_dir / "dorvi-update" / "Setup.deb";
  EXPECT_EQ(*begun, runtime::Json(installer.string()));
  EXPECT_EQ(permission_bits(installer.parent_path()), 0700u);
  EXPECT_TRUE(fs::is_regular_file(installer));
  EXPECT_EQ(fs::file_size(installer), 0u);
  ASSERT_TRUE(slot.record);
  EXPECT_EQ(slot.record->path, installer);
  EXPECT_EQ(slot.record->total, 10u);
  EXPECT_EQ(slot.record->received, 0u);
}

TEST_F(UpdateDownload, RejectedNameTouchesNothing) {
  auto begun = update_begin(slot, "notes.txt", std::nullopt);
  ASSERT_FALSE(begun.ok());
  EXPECT_EQ(begun.error(), "unsupported installer kind");
  // The name is judged before the file system is touched, so a refusal leaves no empty folder
  // behind.
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(slot.record);
}

TEST_F(UpdateDownload, SecondBeginReplacesRecord) {
  ASSERT_TRUE(update_begin(slot, "a.deb", 5).ok());
  ASSERT_TRUE(update_chunk(slot, "aGVsbG8=").ok());
  // A download without a known size is recorded with a total of 0, and the 5 bytes counted for
  // a.deb do not carry over.
  ASSERT_TRUE(update_begin(slot, "b.deb", std::nullopt).ok());
  ASSERT_TRUE(slot.record);
  EXPECT_EQ(slot.record->path, folder / "b.deb");
  EXPECT_EQ(slot.record->total, 0u);
  EXPECT_EQ(slot.record->received, 0u);
  // "aGVsbG8=" is "hello". Starting another download leaves the earlier file and its content in
  // place.
  EXPECT_EQ(read_file(folder / "a.deb"), "hello");

  // Beginning again under a name already used empties the existing file, so new chunks do not land
  // behind the old 5 bytes.
  ASSERT_TRUE(update_begin(slot, "a.deb", std::nullopt).ok());
  EXPECT_EQ(fs::file_size(folder / "a.deb"), 0u);
}

TEST_F(UpdateDownload, ChunkWithoutDownloadFails) {
  auto progress = update_chunk(slot, "aGVsbG8=");
  ASSERT_FALSE(progress.ok());
  EXPECT_EQ(progress.error(), "no download in progress");
}

TEST_F(UpdateDownload, ChunksAppendAndCount) {
  ASSERT_TRUE(update_begin(slot, "a.deb", 11).ok());
  struct Step {
    std::string data;
    std::uint64_t received;
    std::int32_t percent;
  };
  // "aGVsbG8g" is "hello ", 6 of 11 bytes or 54.5 percent, reported as 55. The line break inside
  // the second chunk is skipped and "world" brings the count to 11. An empty chunk and one of just
  // padding and spaces succeed and add nothing.
  const Step steps[] = {{"aGVsbG8g", 6, 55}, {"d29y\nbGQ=", 11, 100}, {"", 11, 100}, {" = ", 11, 100}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.data);
    auto progress = update_chunk(slot, step.data);
    ASSERT_TRUE(progress.ok()) << progress.error();
    EXPECT_EQ(progress->received, step.received);
    EXPECT_EQ(progress->total, 11u);
    EXPECT_EQ(progress->percent, step.percent);
    EXPECT_EQ(slot.record->received, step.received);
  }
  EXPECT_EQ(read_file(folder / "a.deb"), "hello world");
}

TEST_F(UpdateDownload, BadBase64LeavesDownloadAlone) {
  ASSERT_TRUE(update_begin(slot, "a.deb", std::nullopt).ok());
  ASSERT_TRUE(update_chunk(slot, "aGVs").ok());
  // The first four characters would decode on their own, but the stray "!" rejects the chunk as a
  // whole: nothing of it is written, and file and count stay at the 3 bytes of "hel".
  auto progress = update_chunk(slot, "bG8h!");
  ASSERT_FALSE(progress.ok());
  EXPECT_EQ(progress.error(), "bad base64");
  EXPECT_EQ(slot.record->received, 3u);
  EXPECT_EQ(read_file(folder / "a.deb"), "hel");
}

TEST_F(UpdateDownload, DeletedFileIsNotCreatedAgain) {
  ASSERT_TRUE(update_begin(slot, "a.deb", std::nullopt).ok());
  fs::remove(folder / "a.deb");
  auto progress = update_chunk(slot, "aGVsbG8=");
  ASSERT_FALSE(progress.ok());
  // Error 2 is ENOENT on Linux: the chunk reports the missing file instead of creating a new one
  // that would lack the earlier bytes.
  EXPECT_NE(progress.error().find("(os error 2)"), std::string::npos) << progress.error();
  EXPECT_FALSE(fs::exists(folder / "a.deb"));
  EXPECT_EQ(slot.record->received, 0u);
}

// The shared name taken by something that is not a private folder of ours:
// the download goes to a folder of our own beside it, and the thing in the
// way is left as it was.
TEST_F(UpdateDownload, SharedNameInTheWayGivesWayToOwnFolder) {
  struct FolderCase {
    std::string what;
    // Puts the obstacle at folder; elsewhere is a spare path that only the link case uses, as the
    // link's target.
    std::function<void(const fs::path& folder, const fs::path& elsewhere)> make;
  };
  const FolderCase cases[] = {
      {"symbolic link to a private folder",
       [](const fs::path& folder, const fs::path& elsewhere) {
         fs::create_directory(elsewhere);
         fs::permissions(elsewhere, fs::perms(0700));
         fs::create_directory_symlink(elsewhere, folder);
       }},
      {"group-writable folder",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms(0770));
       }},
      {"world-writable folder",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder);
         // 0703 gives the group nothing and others write access, while 0770 above does the
         // reverse, so the two cases test the group and the world write bit separately.
         fs::permissions(folder, fs::perms(0703));
       }},
      {"plain file", [](const fs::path& folder, const fs::path&) { write_file(folder, ""); }},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path temp_dir = scratch.path() / ("case-" + std::to_string(++number));
    fs::create_directory(temp_dir);
    // The holding folder is made private, so the entry under the shared name is the only thing
    // that can turn the download away. The mode is set explicitly because the umask affects what
    // create_directory gives.
    fs::permissions(temp_dir, fs::perms(0700));
    ScopedEnvironment case_temp("TMPDIR", temp_dir.string());
    fs::path shared = temp_dir / "dorvi-update";
    c.make(shared, temp_dir / "elsewhere");

    auto begun = update_begin(slot, "a.deb", std::nullopt);
    ASSERT_TRUE(begun.ok()) << begun.error();
    fs::path own = temp_dir / own_folder_name();
    EXPECT_EQ(*begun, runtime::Json((own / "a.deb").string()));
    EXPECT_EQ(permission_bits(own), 0700u);
    ASSERT_TRUE(update_chunk(slot, "aGVsbG8=").ok());
    EXPECT_EQ(read_file(own / "a.deb"), "hello");
    EXPECT_TRUE(holds_nothing(shared));
    // Exists just in the link case; being empty shows that nothing was written through the link.
    if (fs::exists(temp_dir / "elsewhere")) {
      EXPECT_TRUE(fs::is_empty(temp_dir / "elsewhere"));
    }
  }
}

// Any local user can create /tmp/dorvi-update first, private to them; that
// must not stop everyone else's updates. Seen as an ordinary user: root
// could open any folder and would miss that the folder cannot be read.
TEST_F(UpdateDownload, SharedFolderOfAnotherUserGivesWayToOwnFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: only root can give a folder to a second uid (CI runs as root)";
  // Like /tmp: root's, open to all, sticky.
  fs::permissions(scratch.path(), fs::perms(01777));
  fs::path shared = scratch.path() / "dorvi-update";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms(0700));
  ASSERT_EQ(::chown(shared.c_str(), other_uid, other_uid), 0);
  ScopedEnvironment cache("XDG_CACHE_HOME", (scratch.path() / "cache").string());
  // The switch comes after the chown above, which needs root. From here on begin runs as a user
  // who cannot open the shared folder.
  ScopedEffectiveUser user(user_uid);
  std::string own_name = "dorvi-update-" + std::to_string(user_uid);

  auto begun = update_begin(slot, "a.deb", std::nullopt);
  ASSERT_TRUE(begun.ok()) << begun.error();
  EXPECT_EQ(*begun, runtime::Json((scratch.path() / own_name / "a.deb").string()));
  ASSERT_TRUE(update_chunk(slot, "aGVsbG8=").ok());
  EXPECT_EQ(read_file(scratch.path() / own_name / "a.deb"), "hello");

  // Our own name taken as well, just as privately: the user's cache folder
  // is next.
  fs::path own = scratch.path() / own_name;
  {
    // Replacing the folder and giving it away needs root again. The block limits that to the
    // setup, so the next begin runs as the ordinary user.
    ScopedEffectiveUser root(0);
    fs::remove_all(own);
    fs::create_directory(own);
    fs::permissions(own, fs::perms(0700));
    ASSERT_EQ(::chown(own.c_str(), other_uid, other_uid), 0);
  }
  begun = update_begin(slot, "a.deb", std::nullopt);
  ASSERT_TRUE(begun.ok()) << begun.error();
  EXPECT_EQ(*begun, runtime::Json((scratch.path() / "cache" / "dorvi-update" / "a.deb").string()));
  ASSERT_TRUE(update_chunk(slot, "aGk=").ok());
  EXPECT_EQ(read_file(scratch.path() / "cache" / "dorvi-update" / "a.deb"), "hi");
  // The cache folder did not exist before, so begin created it as well, closed to others.
  EXPECT_EQ(permission_bits(scratch.path() / "cache"), 0700u);
  // Both folders are 0700 and belong to other_uid, so listing them takes root.
  ScopedEffectiveUser root(0);
  EXPECT_TRUE(fs::is_empty(shared));
  EXPECT_TRUE(fs::is_empty(own));
}

// Where another user could rename the folder away and put one of their own
// in its place, nothing is created there; the user's cache folder is used.
TEST_F(UpdateDownload, UnsafeTemporaryFolderGivesWayToCacheFolder) {
  struct HolderCase {
    std::string what;
    mode_t mode;
    bool other_owner;
    // Whether the download stays in the temporary folder (true) or moves to the cache folder
    // (false).
    bool used;
  };
  std::vector<HolderCase> cases = {
      {"world-writable without the sticky bit", 0777, false, false},
      {"group-writable without the sticky bit", 0770, false, false},
      {"world-writable with the sticky bit", 01777, false, true},
      {"private", 0700, false, true},
  };
  if (::geteuid() == 0) {
    cases.push_back({"owned by another user", 0755, true, false});
  } else {
    std::cout << "[ SKIPPED  ] the case of a folder owned by another user: "
                 "only root can give a folder to a second uid\n";
  }
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path temp_dir = scratch.path() / ("temp-" + std::to_string(++number));
    // A cache folder per case, so that files left by an earlier case cannot make a later one pass.
    fs::path cache = scratch.path() / ("cache-" + std::to_string(number));
    fs::create_directory(temp_dir);
    fs::permissions(temp_dir, fs::perms(c.mode));
    if (c.other_owner) {
      ASSERT_EQ(::chown(temp_dir.c_str(), other_uid, other_uid), 0);
    }
    ScopedEnvironment case_temp("TMPDIR", temp_dir.string());
    ScopedEnvironment case_cache("XDG_CACHE_HOME", cache.string());

    auto begun = update_begin(slot, "a.deb", std::nullopt);
    ASSERT_TRUE(begun.ok()) << begun.error();
    fs::path folder_used = (c.used ? temp_dir : cache) / "dorvi-update";
    EXPECT_EQ(*begun, runtime::Json((folder_used / "a.deb").string()));
    EXPECT_EQ(permission_bits(folder_used), 0700u);
    if (!c.used) {
      // A rejected folder is left without even an empty dorvi-update in it.
      EXPECT_TRUE(fs::is_empty(temp_dir));
    }
  }
}

TEST_F(UpdateDownload, NoSafePlaceFailsNamingEachAndCreatesNothing) {
  fs::path temp_dir = scratch.path() / "open-temp";
  fs::path cache = scratch.path() / "open-cache";
  for (const auto& folder : {temp_dir, cache}) {
    fs::create_directory(folder);
    // Set after creation, since the usual umask would strip the write bits that this test depends
    // on.
    fs::permissions(folder, fs::perms(0777));
  }
  ScopedEnvironment open_temp("TMPDIR", temp_dir.string());
  ScopedEnvironment open_cache("XDG_CACHE_HOME", cache.string());

  auto begun = update_begin(slot, "a.deb", std::nullopt);
  ASSERT_FALSE(begun.ok());
  const std::string reason = "is writable by other users without the sticky bit";
  // One entry per holding folder, in the order tried and joined by "; ". dorvi-update-<uid> gets
  // no entry of its own, because the fault lies with the folder that would hold it too.
  EXPECT_EQ(begun.error(), "no safe update folder: " + (temp_dir / "dorvi-update").string() +
                               ": the folder holding it, " + temp_dir.string() + ", " + reason + "; " +
                               (cache / "dorvi-update").string() + ": the folder holding it, " + cache.string() +
                               ", " + reason);
  EXPECT_TRUE(fs::is_empty(temp_dir));
  EXPECT_TRUE(fs::is_empty(cache));
  EXPECT_FALSE(slot.record);
}

// Chunks go to the file that begin created, through the folder it checked,
// whatever the path names by then.
TEST_F(UpdateDownload, ChunksReachTheFileBeginCreatedAfterItsFolderMoved) {
  ASSERT_TRUE(update_begin(slot, "dorvi-videoedit_1.2.0_amd64.deb", std::nullopt).ok());
  ASSERT_TRUE(update_chunk(slot, "aGVs").ok());
  // Moves the real folder aside and puts a lookalike with the same file name at the old path. A
  // chunk that opened the recorded path again would write into the planted file.
  fs::rename(folder, scratch.path() / "moved");
  fs::create_directory(folder);
  write_file(folder / "dorvi-videoedit_1.2.0_amd64.deb", "planted");

  ASSERT_TRUE(update_chunk(slot, "bG8g").ok());
  EXPECT_EQ(read_file(scratch.path() / "moved" / "dorvi-videoedit_1.2.0_amd64.deb"), "hello ");
  EXPECT_EQ(read_file(folder / "dorvi-videoedit_1.2.0_amd64.deb"), "planted");
  // 3 bytes from "hel" and 3 from "lo " make 6: the count carries on across the move.
  EXPECT_EQ(slot.record->received, 6u);
}

TEST_F(UpdateDownload, ReportsFolderThatCannotBeMade) {
  // A plain file stands where a parent folder is needed, so creating the path fails with error 20,
  // ENOTDIR on Linux.
  write_file(scratch.path() / "plain", "");
  ScopedEnvironment under_file("TMPDIR", (scratch.path() / "plain" / "temp").string());
  auto begun = update_begin(slot, "a.deb", std::nullopt);
  ASSERT_FALSE(begun.ok());
  EXPECT_NE(begun.error().find("(os error 20)"), std::string::npos) << begun.error();
}

TEST_F(UpdateDownload, EmptyTmpdirMeansWorkingDirectory) {
  ScopedWorkingDirectory inside(scratch.path());
  ScopedEnvironment empty("TMPDIR", "");
  auto begun = update_begin(slot, "a.deb", std::nullopt);
  ASSERT_TRUE(begun.ok()) << begun.error();
  // The answer stays relative, as TMPDIR was empty; the file is then found under the working
  // directory set above.
  EXPECT_EQ(*begun, runtime::Json("dorvi-update/a.deb"));
  ASSERT_TRUE(update_chunk(slot, "aGVsbG8=").ok());
  EXPECT_EQ(read_file(scratch.path() / "dorvi-update" / "a.deb"), "hello");
}

TEST_F(UpdateDownload, SymbolicLinkAtInstallerNameIsNotFollowed) {
  fs::path target = scratch.path() / "target";
  write_file(target, "keep");
  ASSERT_TRUE(update_begin(slot, "a.deb", std::nullopt).ok());
  // The folder stays where it was, but the name in it now leads to another file. Unlike a moved
  // folder, this makes the chunk fail instead of writing on.
  fs::remove(folder / "a.deb");
  fs::create_symlink(target, folder / "a.deb");

  auto progress = update_chunk(slot, "aGVsbG8=");
  ASSERT_FALSE(progress.ok());
  EXPECT_EQ(progress.error(),
            "installer file " + (folder / "a.deb").string() + " was moved or replaced after the download began");

  auto begun = update_begin(slot, "a.deb", std::nullopt);
  ASSERT_FALSE(begun.ok());
  // Error 40 is ELOOP on Linux, which open gives when it is told not to follow a link and meets
  // one. A new begin therefore neither empties the target nor replaces the link.
  EXPECT_NE(begun.error().find("(os error 40)"), std::string::npos) << begun.error();
  EXPECT_EQ(read_file(target), "keep");
}

TEST_F(UpdateDownload, AnswersPathAsValidUtf8) {
  // The byte FF never occurs in valid UTF-8, yet Linux accepts it in a file name.
  fs::path temp_dir = scratch.path() / "caf\xFF";
  ScopedEnvironment odd("TMPDIR", temp_dir.string());
  auto begun = update_begin(slot, "a.deb", std::nullopt);
  ASSERT_TRUE(begun.ok()) << begun.error();
  // The answer carries U+FFFD (EF BF BD) in place of the FF byte, since JSON text has to be valid
  // Unicode.
  EXPECT_EQ(*begun, runtime::Json(scratch.path().string() + "/caf\xEF\xBF\xBD/dorvi-update/a.deb"));
  // The record keeps the original bytes, so its path still finds the file, which the answered text
  // would not.
  EXPECT_TRUE(fs::exists(slot.record->path));
}

}  // namespace
}  // namespace dorvi::update
