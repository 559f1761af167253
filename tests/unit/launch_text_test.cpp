#include "runtime/window/launch_text.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using dorvi::runtime::launch_failed_text;
using dorvi::runtime::text_excerpt;

struct ExcerptCase {
  const char* name;
  std::string text;
  std::size_t max_chars;
  std::string expected;
};

void PrintTo(const ExcerptCase& c, std::ostream* os) { *os << c.name; }

class TextExcerpt : public testing::TestWithParam<ExcerptCase> {};

TEST_P(TextExcerpt, StartOfTheTextOnACharacterBoundary) {
  std::string shown = text_excerpt(GetParam().text, GetParam().max_chars);
  EXPECT_EQ(shown, GetParam().expected);
  EXPECT_TRUE(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr));
}

const std::string ellipsis = "…";
const std::string fffd = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Table, TextExcerpt,
    testing::Values(ExcerptCase{"Empty", "", 5, ""}, ExcerptCase{"Shorter", "abc", 5, "abc"},
                    ExcerptCase{"Exactly", "abcde", 5, "abcde"},
                    ExcerptCase{"OneMore", "abcdef", 5, "abcde" + ellipsis},
                    // "é" is two bytes, "€" three and "𝄞" four: characters count, not bytes.
                    ExcerptCase{"WideCharactersFit", "éé€𝄞a", 5, "éé€𝄞a"},
                    ExcerptCase{"WideCharactersCut", "éé€𝄞ab", 5, "éé€𝄞a" + ellipsis},
                    ExcerptCase{"CutBeforeAWideCharacter", "abcd𝄞𝄞", 4, "abcd" + ellipsis},
                    ExcerptCase{"InvalidBytesReplaced", "a\xFF" "b", 5, "a" + fffd + "b"},
                    ExcerptCase{"NulReplaced", std::string("a\0b", 3), 5, "a" + fffd + "b"},
                    ExcerptCase{"TruncatedSequenceAtTheCut", "abcd\xF0\x9D\x84", 4, "abcd" + ellipsis},
                    ExcerptCase{"TruncatedSequenceAtTheEnd", "ab\xF0\x9D\x84", 5, "ab" + fffd + fffd + fffd},
                    ExcerptCase{"LongAddress", "mailto:" + std::string(2'000'000, 'a'), 10, "mailto:aaa" + ellipsis},
                    ExcerptCase{"LongWideText", std::string(3000, 'x') + "€", 3000, std::string(3000, 'x') + ellipsis}),
    [](const testing::TestParamInfo<ExcerptCase>& info) { return std::string(info.param.name); });

TEST(TextExcerpt, ShowsTwoHundredCharactersByDefault) {
  std::string address = "https://foreign.example/" + std::string(30'000, 'q');
  std::string shown = text_excerpt(address);
  EXPECT_EQ(g_utf8_strlen(shown.c_str(), -1), 201);
  EXPECT_EQ(shown, address.substr(0, 200) + ellipsis);
}

TEST(LaunchFailedText, NamesTheStartOfTheAddressAndTheReason) {
  EXPECT_EQ(launch_failed_text("mailto:a@b", "No handler"), "Could not open \u2068mailto:a@b\u2069: \u2068No handler\u2069");
  std::string address = "mailto:" + std::string(10'000, 'z');
  std::string reason = "Failed to open “" + address + "”";
  std::string text = launch_failed_text(address, reason);
  EXPECT_EQ(text, "Could not open \u2068" + address.substr(0, 200) + ellipsis + "\u2069: \u2068" + reason.substr(0, 200 + 2) +
                      ellipsis + "\u2069");
}

}  // namespace
