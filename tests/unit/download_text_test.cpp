/*
 * Checks the texts shown for a download: the file name proposed for saving, and the progress line
 * with the step that measures it. The progress functions take the bytes received and the total,
 * where a total of 0 means that the size is not known.
 */
#include "runtime/window/download_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dorvi::runtime::download_progress_text;
using dorvi::runtime::progress_step;
using dorvi::runtime::proposed_file_name;

struct NameCase {
  const char* name;
  std::string suggested;
  std::string proposed;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ProposedFileName : public testing::TestWithParam<NameCase> {};

TEST_P(ProposedFileName, IsOneVisibleNameInTheFolder) {
  EXPECT_EQ(proposed_file_name(GetParam().suggested), GetParam().proposed);
}

// "../../.bashrc" is first cut to its last part, ".bashrc", then loses the leading dot. When
// nothing is left, as with "..", the name is "download". The last row passes its length, 7, to
// keep the NUL inside the string.
INSTANTIATE_TEST_SUITE_P(
    Table, ProposedFileName,
    testing::Values(NameCase{"Plain", "clip 7.mp4", "clip 7.mp4"},
                    NameCase{"Persian", "تدوین.webm", "تدوین.webm"},
                    NameCase{"PathKeepsLastPart", "../../.bashrc", "bashrc"},
                    NameCase{"BackslashPath", "C:\\Users\\me\\export.bin", "export.bin"},
                    NameCase{"Hidden", ".profile", "profile"},
                    NameCase{"DotDot", "..", "download"},
                    NameCase{"Empty", "", "download"},
                    NameCase{"TrailingSlash", "folder/", "download"},
                    NameCase{"Spaces", "  ", "download"},
                    NameCase{"Nul", std::string("a\0b.bin", 7), "ab.bin"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(ProgressStep, WholePercentWhenTheSizeIsKnownElseMegabytes) {
  EXPECT_EQ(progress_step(0, 200), 0u);
  // 99.5 % is rounded down, so 100 is not reached before the last byte.
  EXPECT_EQ(progress_step(199, 200), 99u);
  EXPECT_EQ(progress_step(200, 200), 100u);
  // More bytes than announced stay at 100.
  EXPECT_EQ(progress_step(250, 200), 100u);
  // Both numbers exceed 32 bits, so the counts must be 64 bits wide.
  EXPECT_EQ(progress_step(5'000'000'000, 10'000'000'000), 50u);
  // Without a total the step counts whole megabytes of 1,000,000 bytes: 2.5 gives 2.
  EXPECT_EQ(progress_step(2'500'000, 0), 2u);
}

TEST(DownloadProgressText, ShowsPercentOrBytes) {
  // The name is isolated from the sentence's direction, between U+2068 and U+2069.
  EXPECT_EQ(download_progress_text("a.bin", 50, 200), "Downloading \u2068a.bin\u2069: 25 % of 200 bytes");
  // GLib writes a no-break space between number and unit.
  EXPECT_EQ(download_progress_text("a.bin", 1'500'000, 0), "Downloading \u2068a.bin\u2069: 1.5\u00a0MB");
}

}  // namespace
