/*
 * These tests pin how a panel URL string becomes either a window URL or a refusal. Text starting
 * with lowercase "http" must parse and is then kept as an external URL, while other text selects
 * the built-in page.
 */
#include "window_url.h"

#include <gtest/gtest.h>

#include "case_name.h"

namespace {

using dorvi::InvalidPanelUrl;
using dorvi::runtime::AppPage;
using dorvi::runtime::ExternalUrl;
using dorvi::runtime::WindowUrl;

struct Case {
  const char* panel_url;
  const char* expected_external;  // nullptr: the built-in page
};

class WindowUrlChoice : public testing::TestWithParam<Case> {};

TEST_P(WindowUrlChoice, FollowsTheFirstFourBytes) {
  auto chosen = dorvi::choose_window_url(GetParam().panel_url);
  // ASSERT stops here on a refusal, because the std::get below would throw on the wrong
  // alternative.
  ASSERT_TRUE(std::holds_alternative<WindowUrl>(chosen));
  const auto& url = std::get<WindowUrl>(chosen);
  if (GetParam().expected_external)
    EXPECT_EQ(url, WindowUrl{ExternalUrl{GetParam().expected_external}});
  else
    EXPECT_EQ(url, WindowUrl{AppPage{"index.html"}});
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowUrlChoice,
    testing::Values(Case{"https://panel.dorvi.io/app/videoedit?standalone=1",
                         "https://panel.dorvi.io/app/videoedit?standalone=1"},
                    Case{"http://panel.dorvi.io/app", "http://panel.dorvi.io/app"},
                    Case{"httpx://panel.dorvi.io/", "httpx://panel.dorvi.io/"},
                    Case{"", nullptr}, Case{"htt", nullptr},
                    Case{"HTTPS://panel.dorvi.io/app/videoedit?standalone=1", nullptr},
                    Case{"Https://panel.dorvi.io/", nullptr}, Case{"file:///etc/hostname", nullptr},
                    Case{" https://panel.dorvi.io/", nullptr}),
    [](const testing::TestParamInfo<Case>& info) { return test_names::from_text(info.param.panel_url); });

// A matching prefix rules out the fallback: "http" is refused, yet "htt", one byte shorter, gets
// the built-in page.
TEST(WindowUrlChoice, HttpThatDoesNotParseIsRefused) {
  for (const char* bad : {"http", "https", "http:", "https://panel dorvi.io/", "http://[::1/"}) {
    auto chosen = dorvi::choose_window_url(bad);
    ASSERT_TRUE(std::holds_alternative<InvalidPanelUrl>(chosen)) << bad;
    EXPECT_FALSE(std::get<InvalidPanelUrl>(chosen).reason.empty()) << bad;
  }
}

}  // namespace
