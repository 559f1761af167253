// What the built-in configuration makes the shell do: which pages the main
// window keeps and may call it, who the program says it is, what pages are
// given and what the shell serves itself.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "build_hosts.h"
#include "builtin_config.h"
#include "runtime/calls/access_policy.h"
#include "window_url.h"

namespace {

using dorvi::runtime::AppConfig;

const AppConfig& config() {
  static const AppConfig built = dorvi::builtin_config();
  return built;
}

struct Page {
  const char* name;
  std::string window;
  std::string url;
  bool kept;  // loads in the window, rather than in the browser, and may call the shell
};

class PagesOfTheWindow : public testing::TestWithParam<Page> {};

// A page the window keeps may call what the panel may: the same grants
// make both.
TEST_P(PagesOfTheWindow, TheWindowKeepsAndAnswersTheTrustedPagesOnly) {
  const Page& page = GetParam();
  const auto& policy = config().access.policy;
  auto origins = dorvi::runtime::origins_granted_in(policy, page.window);
  bool kept = std::ranges::any_of(origins, [&](const auto& rule) { return dorvi::runtime::origin_admits(rule, page.url); });
  EXPECT_EQ(kept, page.kept) << page.url;
  for (const char* command : {"tts_speak", "dorvi_update_chunk", "app.version", "window.inner_size"})
    EXPECT_EQ(dorvi::runtime::admits(policy, command, {page.window, page.window, page.url}), page.kept)
        << command << " from " << page.url;
  for (const char* command : {"window.set_title", "webview.create_webview", "made_up_command"})
    EXPECT_FALSE(dorvi::runtime::admits(policy, command, {page.window, page.window, page.url}))
        << command << " from " << page.url;
}

using test_hosts::panel;
using test_hosts::service_domain;

INSTANTIATE_TEST_SUITE_P(
    Table, PagesOfTheWindow,
    testing::Values(Page{"panel", "main", panel("/app/videoedit?standalone=1"), true},
                    Page{"built_in_page", "main", "dorvi://localhost/index.html", true},
                    Page{"sign_in_subdomain", "main", test_hosts::on("https", "accounts." + service_domain), true},
                    Page{"panel_over_http", "main", test_hosts::on("http", test_hosts::panel_host), false},
                    Page{"bare_service_domain", "main", test_hosts::on("https", service_domain), false},
                    Page{"lookalike_host", "main", test_hosts::on("https", service_domain + ".example"), false},
                    Page{"foreign_site", "main", "https://foreign.example/", false},
                    Page{"panel_in_another_window", "side", panel(), false}),
    [](const testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

TEST(BuiltinConfig, TheIdentifierNamesTheProgramOnTheSessionBus) {
  // The single-instance check owns it as a bus name, and the desktop id is it.
  const auto& identifier = config().identity.identifier;
  EXPECT_TRUE(g_application_id_is_valid(identifier.c_str())) << identifier;
  EXPECT_TRUE(g_dbus_is_name(identifier.c_str())) << identifier;
  EXPECT_FALSE(config().identity.product_name.empty()) << "the class of WM_CLASS";
}

TEST(BuiltinConfig, TheVersionPagesReadIsTheSemanticVersionWrittenOut) {
  const auto& identity = config().identity;
  const auto& semantic = identity.semantic_version;
  std::string written = std::to_string(semantic.major) + "." + std::to_string(semantic.minor) + "." +
                        std::to_string(semantic.patch);
  if (!semantic.pre_release.empty()) written += "-" + semantic.pre_release;
  if (!semantic.build_metadata.empty()) written += "+" + semantic.build_metadata;
  EXPECT_EQ(identity.version, written);
}

TEST(BuiltinConfig, EveryPageIsGivenTheCommandApi) {
  // The bridge script of the main window calls through it.
  const auto& scripts = config().page_api_scripts;
  EXPECT_TRUE(std::ranges::any_of(scripts, [](std::string_view script) {
    return script.find("\"__DORVI_IPC__\"") != std::string_view::npos;
  }));
}

TEST(BuiltinConfig, TheBuiltInPageIsServedFromTheAssetTable) {
  // An empty panel address shows the built-in page: it must be there.
  auto chosen = dorvi::choose_window_url("");
  const auto& url = std::get<dorvi::runtime::WindowUrl>(chosen);
  const auto& page_path = std::get<dorvi::runtime::AppPage>(url).path;
  const auto& assets = config().assets;
  auto page = assets.find("/" + page_path);
  ASSERT_TRUE(page) << page_path;
  EXPECT_EQ(page->mime_type, "text/html");
  EXPECT_TRUE(page->bytes.starts_with("<!doctype html>"));
  // It loads nothing and runs nothing: the command API would answer it.
  EXPECT_EQ(page->bytes.find("<script"), std::string_view::npos);
  EXPECT_EQ(page->bytes.find("src="), std::string_view::npos);
  EXPECT_EQ(page->bytes.find("href="), std::string_view::npos);
  EXPECT_FALSE(assets.find("/missing.html"));
  EXPECT_FALSE(assets.find(page_path)) << "keys carry their leading slash";
}

TEST(BuiltinConfig, TheWindowIconIsA32By32Mark) {
  const auto& icon = config().default_window_icon;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(icon.rgba[3], 0) << "the corners of the mark are transparent";
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255) << "its middle is opaque";
}

}  // namespace
