/*
 * Checks that path bytes, which need not be UTF-8, become valid text for JSON, with ill-formed
 * parts replaced and the rest left unchanged.
 */
#include "update/path_text.h"

#include <gtest/gtest.h>

namespace dorvi::update {
namespace {

constexpr std::string_view bad = "\xEF\xBF\xBD";

TEST(UpdatePathText, ReplacesIllFormedSequences) {
  const std::string r(bad);
  // A cut-off but so far valid sequence gives one replacement: E2 82 at the end becomes one. Bytes
  // that cannot belong together count singly: in E0 80 AF, 80 may not follow E0, so three come
  // out. NUL passes through.
  const std::pair<std::string, std::string> cases[] = {
      {"/tmp/dorvi-update/a.deb", "/tmp/dorvi-update/a.deb"},
      {"/tmp/caf\xC3\xA9/\xF0\x9F\x98\x80", "/tmp/caf\xC3\xA9/\xF0\x9F\x98\x80"},
      {"/tmp/\xFF/a", "/tmp/" + r + "/a"},
      {"a\xE2\x82", "a" + r},
      {"\xE2\x82" "A", r + "A"},
      {"\xC0\xAF", r + r},
      {"\xED\xA0\x80", r + r + r},
      {"\xF4\x90\x80\x80", r + r + r + r},
      {"\x80\x80", r + r},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"\xF0\x9F\x98", r},
      {"\xF0\x9F\x41", r + "A"},
      {"\xE2\x82\xE2\x82\xAC", r + "\xE2\x82\xAC"},
      {"\xE0\x80\xAF", r + r + r},
      {"\xF8\x88\x80\x80\x80", r + r + r + r + r},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(valid_utf8(bytes), text);
  }
}

TEST(UpdatePathText, PathBecomesJsonString) {
  runtime::Json json = path_json("/tmp/\xFF/a.deb");
  ASSERT_TRUE(json.is_string());
  EXPECT_EQ(json.get<std::string>(), "/tmp/" + std::string(bad) + "/a.deb");
  EXPECT_NO_THROW(json.dump());
}

}  // namespace
}  // namespace dorvi::update
