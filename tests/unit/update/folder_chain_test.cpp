#include "update/folder_chain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "update/download.h"
#include "update_test_support.h"

namespace dorvi::update {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEffectiveUser;
using test_support::ScopedEnvironment;
using test_support::ScratchFolder;

constexpr uid_t other_uid = 4242;
constexpr uid_t user_uid = 4243;

struct StatCase {
  std::string what;
  mode_t type;
  mode_t mode;
  uid_t owner;
  std::optional<std::string> reason;
};

// Judged from the attributes alone, so that every case holds whoever runs
// the tests.
TEST(UpdateFolderChain, JudgesEachFolderByOwnerAndMode) {
  const std::optional<std::string> safe;
  const std::string other_user = "belongs to another user";
  const std::string open = "is writable by other users without the sticky bit";
  const StatCase cases[] = {
      {"root's, open to all and sticky, like /tmp", S_IFDIR, 01777, 0, safe},
      {"root's, like /home", S_IFDIR, 0755, 0, safe},
      {"the user's own, private", S_IFDIR, 0700, user_uid, safe},
      {"the user's own, sticky and group-writable", S_IFDIR, 01770, user_uid, safe},
      {"another user's, closed to others", S_IFDIR, 0755, other_uid, other_user},
      {"another user's, even sticky", S_IFDIR, 01777, other_uid, other_user},
      {"root's, group-writable", S_IFDIR, 0775, 0, open},
      {"the user's own, open to all", S_IFDIR, 0777, user_uid, open},
      {"a symbolic link", S_IFLNK, 0777, 0, std::string("is not a directory")},
      {"a plain file", S_IFREG, 0700, user_uid, std::string("is not a directory")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    struct stat info {};
    info.st_mode = c.type | c.mode;
    info.st_uid = c.owner;
    EXPECT_EQ(unsafe_holder(info, user_uid), c.reason);
  }
}

class UpdateFolderWay : public ::testing::Test {
 protected:
  DownloadSlot slot;
  ScratchFolder scratch;
  fs::path cache = scratch.path() / "cache";
  ScopedEnvironment cache_home{"XDG_CACHE_HOME", cache.string()};

  fs::path folder(const fs::path& path, mode_t mode) {
    fs::create_directories(path);
    fs::permissions(path, fs::perms(mode));
    return path;
  }
};

struct AboveCase {
  std::string what;
  mode_t mode;
  bool other_owner;
  std::string reason;
};

// The folder holding dorvi-update is the user's own, but a folder above it
// lets someone else move it aside and put theirs in its place: neither it
// nor dorvi-update-<uid> beside it is used, the cache folder is.
TEST_F(UpdateFolderWay, UnsafeFolderAboveGivesWayToCacheFolder) {
  std::vector<AboveCase> cases = {
      {"group-writable", 0770, false, "is writable by other users without the sticky bit"},
      {"open to all", 0777, false, "is writable by other users without the sticky bit"},
  };
  if (::geteuid() == 0) {
    cases.push_back({"another user's", 0755, true, "belongs to another user"});
  } else {
    std::cout << "[ SKIPPED  ] the case of a folder above owned by another user: "
                 "only root can give a folder to a second uid\n";
  }
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path above = folder(scratch.path() / ("above-" + std::to_string(++number)), c.mode);
    fs::path temp = folder(above / "deeper" / "temp", 0700);
    fs::permissions(above / "deeper", fs::perms(0755));
    if (c.other_owner) {
      ASSERT_EQ(::chown(above.c_str(), other_uid, other_uid), 0);
    }
    ScopedEnvironment case_temp("TMPDIR", temp.string());

    auto begun = update_begin(slot, "a.deb", std::nullopt);
    ASSERT_TRUE(begun.ok()) << begun.error();
    EXPECT_EQ(*begun, runtime::Json((cache / "dorvi-update" / "a.deb").string()));
    EXPECT_TRUE(fs::is_empty(temp));

    // Nowhere safe: the refusal names the folder above at fault.
    fs::permissions(cache, fs::perms(0777));
    auto refused = update_begin(slot, "a.deb", std::nullopt);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "no safe update folder: " + (temp / "dorvi-update").string() + ": a folder above it, " +
                                   above.string() + ", " + c.reason + "; " + (cache / "dorvi-update").string() +
                                   ": the folder holding it, " + cache.string() +
                                   ", is writable by other users without the sticky bit");
    fs::permissions(cache, fs::perms(0700));
  }
}

// A TMPDIR that is a symbolic link is judged, and answered, by where it
// leads when the download begins; whoever may change the link cannot
// change where the download goes after that.
TEST_F(UpdateFolderWay, LinkedTemporaryFolderIsUsedByItsRealPath) {
  fs::path own = folder(scratch.path() / "own-temp", 0700);
  fs::path open = folder(scratch.path() / "open-temp", 0777);
  fs::path link = scratch.path() / "temp";
  fs::create_directory_symlink(own, link);
  ScopedEnvironment linked("TMPDIR", link.string());

  auto begun = update_begin(slot, "a.deb", std::nullopt);
  ASSERT_TRUE(begun.ok()) << begun.error();
  EXPECT_EQ(*begun, runtime::Json((own / "dorvi-update" / "a.deb").string()));
  EXPECT_EQ(slot.record->path, own / "dorvi-update" / "a.deb");

  fs::remove(link);
  fs::create_directory_symlink(open, link);
  begun = update_begin(slot, "a.deb", std::nullopt);
  ASSERT_TRUE(begun.ok()) << begun.error();
  EXPECT_EQ(*begun, runtime::Json((cache / "dorvi-update" / "a.deb").string()));
  EXPECT_TRUE(fs::is_empty(open));
}

// As an ordinary user, as on a desktop: a folder of another user's above a
// TMPDIR of the user's own, and a TMPDIR link into such a folder.
TEST_F(UpdateFolderWay, FolderOfAnotherUserAboveIsRefusedAsAnOrdinaryUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: only root can give a folder to a second uid (CI runs as root)";
  fs::permissions(scratch.path(), fs::perms(01777));
  fs::path theirs = folder(scratch.path() / "theirs", 0755);
  fs::path temp = folder(theirs / "temp", 0700);
  fs::path home = folder(scratch.path() / "home", 0700);
  ASSERT_EQ(::chown(theirs.c_str(), other_uid, other_uid), 0);
  ASSERT_EQ(::chown(temp.c_str(), user_uid, user_uid), 0);
  ASSERT_EQ(::chown(home.c_str(), user_uid, user_uid), 0);
  fs::path link = scratch.path() / "link";
  fs::create_directory_symlink(temp, link);
  ASSERT_EQ(::lchown(link.c_str(), other_uid, other_uid), 0);
  ScopedEnvironment home_cache("XDG_CACHE_HOME", (home / "cache").string());
  ScopedEffectiveUser user(user_uid);

  for (const auto& given : {temp, link}) {
    SCOPED_TRACE(given);
    ScopedEnvironment case_temp("TMPDIR", given.string());
    auto begun = update_begin(slot, "Tool.AppImage", std::nullopt);
    ASSERT_TRUE(begun.ok()) << begun.error();
    EXPECT_EQ(*begun, runtime::Json((home / "cache" / "dorvi-update" / "Tool.AppImage").string()));
    EXPECT_TRUE(fs::is_empty(temp));
  }
}

}  // namespace
}  // namespace dorvi::update
