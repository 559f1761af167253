#include "runtime/window/shown_text.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/window/download_text.h"

namespace dorvi::runtime {
namespace {

const Digits ascii{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
const Digits persian{"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};

constexpr char fsi[] = "\u2068";
constexpr char pdi[] = "\u2069";

struct IsolateCase {
  const char* name;
  std::string embedded;
};

class Isolated : public testing::TestWithParam<IsolateCase> {};

// Each embedded part, whatever its own direction, comes out whole between
// one isolate and its end, so the sentence around it keeps its order.
TEST_P(Isolated, WrapsThePartWhole) {
  const std::string& part = GetParam().embedded;
  EXPECT_EQ(isolated(part), fsi + part + pdi);
}

INSTANTIATE_TEST_SUITE_P(
    MixedDirection, Isolated,
    testing::Values(IsolateCase{"LatinFileName", "clip 7.mp4"},
                    IsolateCase{"PersianFileName", "تدوین نهایی.webm"},
                    IsolateCase{"HostName", "panel.dorvi.io"},
                    IsolateCase{"PathStartingWithDigits", "/home/u/2024 export.mkv"},
                    IsolateCase{"SystemReasonInPersian", "پرونده یا شاخه‌ای وجود ندارد"},
                    IsolateCase{"PartWithItsOwnIsolates", "a\u2068b\u2069c"},
                    IsolateCase{"Empty", ""}),
    [](const testing::TestParamInfo<IsolateCase>& info) { return std::string(info.param.name); });

// Each embedded part of a failure notice is isolated on its own; the words
// between them belong to the sentence.
TEST(Isolated, FailureNoticeIsolatesNameAndReasonApart) {
  EXPECT_EQ(download_failed_text("video.mp4", "No space left on device"),
            std::string("Download of ") + fsi + "video.mp4" + pdi + " failed: " + fsi + "No space left on device" + pdi);
  EXPECT_EQ(download_action_failed_text(DownloadAction::show_in_folder, "/home/u/a.mp4", "No file manager"),
            std::string("Could not show ") + fsi + "/home/u/a.mp4" + pdi + " in its folder: " + fsi + "No file manager" +
                pdi);
}

struct NumberCase {
  const char* name;
  std::uint64_t number;
  const Digits* digits;
  std::string shown;
};

class NumberText : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberText, UsesTheLocaleDigits) {
  EXPECT_EQ(number_text(GetParam().number, *GetParam().digits), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Numbers, NumberText,
                         testing::Values(NumberCase{"ZeroAscii", 0, &ascii, "0"},
                                         NumberCase{"ZeroPersian", 0, &persian, "۰"},
                                         NumberCase{"PercentPersian", 57, &persian, "۵۷"},
                                         NumberCase{"HundredPersian", 100, &persian, "۱۰۰"},
                                         NumberCase{"EveryDigitPersian", 1234567890, &persian, "۱۲۳۴۵۶۷۸۹۰"},
                                         NumberCase{"EveryDigitAscii", 1234567890, &ascii, "1234567890"}),
                         [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

struct DigitsCase {
  const char* name;
  std::string text;
  std::string shown;
};

class WithDigits : public testing::TestWithParam<DigitsCase> {};

// Only the digits change: separators, units and letters stay as GLib and
// the catalogue wrote them.
TEST_P(WithDigits, ChangesOnlyDigits) { EXPECT_EQ(with_digits(GetParam().text, persian), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    Sizes, WithDigits,
    testing::Values(DigitsCase{"Bytes", "200 bytes", "۲۰۰ bytes"},
                    DigitsCase{"DecimalComma", "1٫5\u00a0MB", "۱٫۵\u00a0MB"},
                    DigitsCase{"DecimalPoint", "12.0 GB", "۱۲.۰ GB"},
                    DigitsCase{"PersianUnit", "3 مگابایت", "۳ مگابایت"},
                    DigitsCase{"NoDigits", "MB", "MB"},
                    DigitsCase{"PersianDigitsStay", "۴۲", "۴۲"}),
    [](const testing::TestParamInfo<DigitsCase>& info) { return std::string(info.param.name); });

TEST(SizeText, IsGLibsSizeInTheDigitsGiven) {
  EXPECT_EQ(size_text(200, persian), "۲۰۰ bytes");
  // GLib writes a no-break space between number and unit.
  EXPECT_EQ(size_text(1'500'000, persian), "۱.۵\u00a0MB");
}

// The unit tests run in the C locale, whose digits are ASCII.
TEST(LocaleDigits, AreAsciiInTheCLocale) { EXPECT_EQ(locale_digits(), ascii); }

}  // namespace
}  // namespace dorvi::runtime
