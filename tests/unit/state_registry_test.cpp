/*
 * Checks that a registry keyed by type keeps the first value given for a type, refuses a second,
 * and answers null for a type it was never given.
 */
#include "runtime/app/state_registry.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace {

// The mutex makes this type neither copyable nor movable, so manage<Counter>() compiles only if
// the value is built where it stays.
struct Counter {
  std::mutex lock;  // state values need not be movable
  int value = 0;
};

TEST(StateRegistry, FirstValueOfATypeStays) {
  dorvi::runtime::StateRegistry registry;
  EXPECT_EQ(registry.get<std::string>(), nullptr);
  EXPECT_TRUE(registry.manage<std::string>("first"));
  EXPECT_FALSE(registry.manage<std::string>("second"));
  ASSERT_NE(registry.get<std::string>(), nullptr);
  EXPECT_EQ(*registry.get<std::string>(), "first");
}

TEST(StateRegistry, TypesAreKeptApartAndConstructedInPlace) {
  dorvi::runtime::StateRegistry registry;
  EXPECT_TRUE(registry.manage<Counter>());
  EXPECT_TRUE(registry.manage<int>(7));
  registry.get<Counter>()->value = 3;
  EXPECT_EQ(registry.get<Counter>()->value, 3);
  EXPECT_EQ(*registry.get<int>(), 7);
  EXPECT_EQ(registry.get<double>(), nullptr);
}

}  // namespace
