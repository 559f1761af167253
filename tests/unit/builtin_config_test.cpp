#include <gtest/gtest.h>

#include "builtin_config.h"

namespace {

using dorvi::runtime::AppConfig;

const AppConfig& config() {
  static const AppConfig built = dorvi::builtin_config();
  return built;
}

TEST(BuiltinConfig, IdentityIsTheVideoEditor) {
  const auto& identity = config().identity;
  EXPECT_EQ(identity.product_name, "Dorvi-videoedit");
  EXPECT_EQ(identity.version, "1.1.0");
  EXPECT_EQ(identity.semantic_version, (dorvi::runtime::SemanticVersion{1, 1, 0, "", ""}));
  EXPECT_EQ(identity.identifier, "io.dorvi.desktop.videoedit");
  EXPECT_EQ(identity.authors, std::vector<std::string>{"Dorvi"});
  EXPECT_EQ(identity.description, "Dorvi desktop standalone \u2014 videoedit");
  EXPECT_EQ(identity.description.size(), 38u);
  EXPECT_EQ(identity.short_name, "dorvi_videoedit");
}

TEST(BuiltinConfig, DeclaresNoWindowAndInjectsTheGlobalApi) {
  EXPECT_TRUE(config().app.windows.empty());
  EXPECT_TRUE(config().app.with_global_api);
  EXPECT_FALSE(config().app.identifier_as_toolkit_id);
  EXPECT_FALSE(config().app.tray_icon);
}

TEST(BuiltinConfig, SecurityAddsNoPolicyOrHeaders) {
  const auto& security = config().security;
  EXPECT_FALSE(security.content_security_policy);
  EXPECT_FALSE(security.dev_content_security_policy);
  EXPECT_TRUE(security.response_headers.empty());
  EXPECT_FALSE(security.freeze_prototype);
  EXPECT_EQ(security.call_pattern, "direct");
  EXPECT_TRUE(security.capabilities.empty());
  EXPECT_TRUE(security.asset_protocol_scope.empty());
}

TEST(BuiltinConfig, BundleListsTheFiveIcons) {
  EXPECT_EQ(config().bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.png", "icons/icon.ico"}));
  EXPECT_TRUE(config().plugins.empty());
  EXPECT_EQ(config().build.frontend_dist, "../dist-stub");
  EXPECT_FALSE(config().build.dev_url);
}

TEST(BuiltinConfig, DefaultWindowIconIs32By32Rgba) {
  const auto& icon = config().default_window_icon;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(icon.rgba[3], 0) << "the corners of the mark are transparent";
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255) << "its middle is opaque";
}

TEST(BuiltinConfig, AssetTableHoldsOnlyTheFallbackPage) {
  const auto& assets = config().assets;
  EXPECT_EQ(assets.size(), 1u);
  auto page = assets.find("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->mime_type, "text/html");
  EXPECT_TRUE(page->bytes.starts_with("<!doctype html>\n<!--"));
  EXPECT_TRUE(page->bytes.ends_with("-->\n<html><body></body></html>\n"));
  EXPECT_EQ(page->bytes.find("<script"), std::string_view::npos);
  EXPECT_EQ(page->bytes.find("<head"), std::string_view::npos);

  EXPECT_FALSE(assets.find("/missing.html"));
  EXPECT_FALSE(assets.find("index.html")) << "keys carry their leading slash";
}

}  // namespace
