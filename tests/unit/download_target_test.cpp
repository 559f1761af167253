/*
 * Checks how the place for a download is made ready before anything is written. save_target_step
 * decides from a path's role and file mode alone, so a table covers it without touching the disk.
 * The ClearSaveTarget tests run clear_save_target on a real scratch folder and look at both its
 * result and what is left there. No value means ready to write; a text is the reason for refusing.
 * Two paths matter each time: the chosen one and the intermediate file beside it.
 */
#include "runtime/window/download_target.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "runtime/window/download_text.h"
#include "support/scratch_folder.h"

namespace {

using dorvi::runtime::clear_save_target;
using dorvi::runtime::intermediate_path;
using dorvi::runtime::save_target_step;
using dorvi::runtime::SaveTargetRole;
using dorvi::runtime::SaveTargetStep;

struct StepCase {
  const char* name;
  SaveTargetRole role;
  // File type and permission bits together, as in st_mode; no value stands for nothing at that
  // path.
  std::optional<mode_t> mode;
  SaveTargetStep step;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class SaveTargetStepTable : public testing::TestWithParam<StepCase> {};

TEST_P(SaveTargetStepTable, OnlyFilesAreWrittenAndOnlyTheChosenLinkGoes) {
  EXPECT_EQ(save_target_step(GetParam().role, GetParam().mode), GetParam().step);
}

constexpr auto chosen = SaveTargetRole::chosen;
constexpr auto beside = SaveTargetRole::intermediate;

// Only the type bits decide: a read-only file still gives `write`. The role matters for links,
// which are removed at the chosen path but refused at the one beside it.
INSTANTIATE_TEST_SUITE_P(
    Table, SaveTargetStepTable,
    testing::Values(StepCase{"ChosenNothing", chosen, std::nullopt, SaveTargetStep::write},
                    StepCase{"ChosenFile", chosen, S_IFREG | 0644, SaveTargetStep::write},
                    StepCase{"ChosenReadOnlyFile", chosen, S_IFREG | 0444, SaveTargetStep::write},
                    StepCase{"ChosenLink", chosen, S_IFLNK | 0777, SaveTargetStep::remove_link},
                    StepCase{"ChosenFolder", chosen, S_IFDIR | 0755, SaveTargetStep::refuse},
                    StepCase{"ChosenFifo", chosen, S_IFIFO | 0644, SaveTargetStep::refuse},
                    StepCase{"ChosenSocket", chosen, S_IFSOCK | 0755, SaveTargetStep::refuse},
                    StepCase{"ChosenCharacterDevice", chosen, S_IFCHR | 0666, SaveTargetStep::refuse},
                    StepCase{"ChosenBlockDevice", chosen, S_IFBLK | 0660, SaveTargetStep::refuse},
                    StepCase{"BesideNothing", beside, std::nullopt, SaveTargetStep::write},
                    StepCase{"BesideFile", beside, S_IFREG | 0600, SaveTargetStep::write},
                    StepCase{"BesideLink", beside, S_IFLNK | 0777, SaveTargetStep::refuse},
                    StepCase{"BesideFolder", beside, S_IFDIR | 0755, SaveTargetStep::refuse},
                    StepCase{"BesideFifo", beside, S_IFIFO | 0644, SaveTargetStep::refuse}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// On a real folder: what stays, what goes, and what a link pointed to.
class ClearSaveTarget : public testing::Test {
 protected:
  // Each test starts with this file, the usual target of its links; a write that followed a link
  // would change its text.
  void SetUp() override { write(target_, "the user's notes"); }

  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // next check.
  static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  // A file that cannot be opened reads as empty text.
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // lstat looks at the link itself, where stat would report the file it points to.
  static bool is_link(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  }
  // A dangling link counts as existing, again because of lstat; otherwise the test of such a link
  // would pass even if it had been left in place.
  static bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
  }

  // Its removal takes links away without following them.
  dorvi::test_support::ScratchFolder scratch_{"dorvi-target"};
  // Members are initialised in the order they are declared, so this has to stay after scratch_ and
  // before target_.
  const std::string folder_ = scratch_.path().string();
  const std::string target_ = folder_ + "/notes.txt";
};

TEST_F(ClearSaveTarget, NothingThereIsReady) {
  EXPECT_EQ(clear_save_target(folder_ + "/clip.bin"), std::nullopt);
  EXPECT_FALSE(exists(folder_ + "/clip.bin"));
}

// Making ready must not truncate or delete: both the old file and the leftover beside it keep
// their text.
TEST_F(ClearSaveTarget, AFileStaysForTheDownloadToReplace) {
  std::string chosen = folder_ + "/clip.bin";
  write(chosen, "old");
  write(intermediate_path(chosen), "left over");
  EXPECT_EQ(clear_save_target(chosen), std::nullopt);
  EXPECT_EQ(read(chosen), "old");
  EXPECT_EQ(read(intermediate_path(chosen)), "left over");
}

TEST_F(ClearSaveTarget, AChosenLinkGoesAndWhatItPointedToStays) {
  std::string chosen = folder_ + "/clip.bin";
  ASSERT_EQ(symlink(target_.c_str(), chosen.c_str()), 0);
  EXPECT_EQ(clear_save_target(chosen), std::nullopt);
  EXPECT_FALSE(exists(chosen));
  EXPECT_EQ(read(target_), "the user's notes");
}

// Also checks that nothing appeared where the link pointed, as would happen if the path were
// opened for writing through the link.
TEST_F(ClearSaveTarget, ADanglingLinkGoesToo) {
  std::string chosen = folder_ + "/clip.bin";
  ASSERT_EQ(symlink((folder_ + "/nowhere").c_str(), chosen.c_str()), 0);
  EXPECT_EQ(clear_save_target(chosen), std::nullopt);
  EXPECT_FALSE(exists(chosen));
  EXPECT_FALSE(exists(folder_ + "/nowhere"));
}

// The chosen path alone would be fine, since its link may be removed. The path beside it has to be
// checked before that removal, or the user would lose a link to a download that is then refused.
TEST_F(ClearSaveTarget, ALinkBesideIsRefusedAndTheChosenLeftAsItWas) {
  std::string chosen = folder_ + "/clip.bin";
  ASSERT_EQ(symlink(target_.c_str(), chosen.c_str()), 0);
  ASSERT_EQ(symlink(target_.c_str(), intermediate_path(chosen).c_str()), 0);
  // The text names the path beside, which is the one at fault, not the one the user chose.
  EXPECT_EQ(clear_save_target(chosen), dorvi::runtime::download_not_a_file_text(intermediate_path(chosen)));
  EXPECT_TRUE(is_link(chosen));
  EXPECT_TRUE(is_link(intermediate_path(chosen)));
  EXPECT_EQ(read(target_), "the user's notes");
}

// Opening a fifo for writing waits for a reader, so it must be turned down by its type, without
// being opened.
TEST_F(ClearSaveTarget, AFifoOrFolderIsRefusedAndKept) {
  std::string fifo = folder_ + "/clip.bin";
  std::string folder = folder_ + "/clip folder";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(g_mkdir(folder.c_str(), 0700), 0);
  EXPECT_EQ(clear_save_target(fifo), dorvi::runtime::download_not_a_file_text(fifo));
  EXPECT_EQ(clear_save_target(folder), dorvi::runtime::download_not_a_file_text(folder));
  EXPECT_TRUE(exists(fifo));
  EXPECT_TRUE(g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR));
}

// clip.bin is a file used as a folder, so looking up the path fails with ENOTDIR. That must not
// pass for "nothing there", which is the ready case.
TEST_F(ClearSaveTarget, APathThroughAFileIsRefusedWithTheReason) {
  std::string chosen = folder_ + "/clip.bin/inside.bin";
  write(folder_ + "/clip.bin", "a file, not a folder");
  // Compared with g_strerror's own result because its wording depends on the system and the
  // locale.
  EXPECT_EQ(clear_save_target(chosen), std::string(g_strerror(ENOTDIR)));
}

}  // namespace
