// Messages nested deeper than the shell will copy or print: refused when
// parsed, before any command sees them. A page could otherwise end the shell
// with a payload some tens of thousands of levels deep, which overflows the
// main thread's stack when the payload is copied (an ASan build, or a debug
// build, of the shell crashed on event.emit with one).
#include <gtest/gtest.h>

#include <string>

#include "runtime/calls/call_message.h"

namespace {

// The whole message holds `levels` containers, one inside the other: the
// message object, `args`, then arrays.
std::string nested_message(int levels) {
  const int arrays = levels - 2;
  return R"({"secret":"s","url":"https://panel.dorvi.io/","command":"event.emit","args":{"payload":)" +
         std::string(arrays, '[') + std::string(arrays, ']') + "}}";
}

int depth_of(const dorvi::runtime::Json& value) {
  int depth = 0;
  for (const auto* at = &value; at->is_structured(); at = at->is_array() ? &at->front() : &at->begin().value()) {
    ++depth;
    if (at->empty()) break;
  }
  return depth;
}

TEST(CallNesting, ThousandLevelsAreKeptWhole) {
  auto parsed = dorvi::runtime::parse_call_message(nested_message(1000));
  ASSERT_TRUE(parsed) << parsed.error();
  const auto& args = std::get<dorvi::runtime::Json>(parsed->payload);
  EXPECT_EQ(depth_of(args), 999);
  // What event.emit does with it: a copy, then text for the page.
  dorvi::runtime::Json copy = args["payload"];
  EXPECT_EQ(copy.dump().size(), 2u * 998);
}

TEST(CallNesting, DeeperIsRefused) {
  for (int levels : {1001, 100'000}) {
    auto parsed = dorvi::runtime::parse_call_message(nested_message(levels));
    ASSERT_FALSE(parsed) << levels;
    EXPECT_EQ(parsed.error(), "invalid call message: nested too deeply") << levels;
  }
}

TEST(CallNesting, DeepObjectsAreRefusedToo) {
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += R"({"a":)";
  deep += "1" + std::string(2000, '}');
  auto parsed = dorvi::runtime::parse_call_message(
      R"({"secret":"s","url":"u","command":"event.emit","args":{"payload":)" + deep + "}}");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "invalid call message: nested too deeply");
}

TEST(CallNesting, UnfinishedDeepTextIsStillNotJson) {
  auto parsed = dorvi::runtime::parse_call_message(std::string(100'000, '['));
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "invalid call message: not JSON");
}

}  // namespace
