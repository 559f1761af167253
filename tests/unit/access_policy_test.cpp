/*
 * Checks the access policy of the built-in configuration, then the functions that judge pages by
 * it. The configuration is built once and shared read-only; tests that need other rules copy its
 * policy or fill an empty one. The expected commands are derived from the permission manifests, so
 * the policy is compared with what the permissions say and not with a list kept here. A table then
 * sends single callers through admits, and the last tests take origins_granted_in and
 * origin_admits on their own.
 */
#include "runtime/calls/access_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "build_hosts.h"
#include "builtin_config.h"

namespace {

using dorvi::runtime::AccessPolicy;
using dorvi::runtime::Caller;
using dorvi::runtime::LocalOrigin;
using dorvi::runtime::PermissionManifest;
using dorvi::runtime::UrlPattern;

// Built at the first call and kept until the program ends, so the references handed out by
// policy() and own_manifest() stay valid in every test.
const dorvi::runtime::AppConfig& config() {
  static const auto built = dorvi::builtin_config();
  return built;
}

const AccessPolicy& policy() { return config().access.policy; }

// The commands that a permission of `manifest` allows.
std::set<std::string> allowed_by(const PermissionManifest& manifest, const std::vector<std::string>& permissions) {
  std::set<std::string> commands;
  // A requested identifier that the manifest lacks adds nothing, and a command allowed by several
  // permissions is counted once.
  for (const auto& permission : manifest.permissions)
    if (std::ranges::find(permissions, permission.identifier) != permissions.end())
      commands.insert(permission.allow.begin(), permission.allow.end());
  return commands;
}

std::vector<std::string> identifiers(const PermissionManifest& manifest) {
  std::vector<std::string> names;
  for (const auto& permission : manifest.permissions) names.push_back(permission.identifier);
  return names;
}

const PermissionManifest& own_manifest() {
  const auto& manifests = config().access.manifests;
  return *std::ranges::find(manifests, std::string(), &PermissionManifest::group);
}

// Whether each command is served is checked against this policy at every
// start of the shell; here, that it grants what the permissions say.
TEST(ResolvedPolicy, AllowsTheOwnCommandsAndTheCoreDefaultsOnly) {
  EXPECT_TRUE(policy().denied.empty());
  // The own commands are gathered through all permissions of their manifest, because its default
  // set is empty; the other manifests count only through their default sets.
  std::set<std::string> expected = allowed_by(own_manifest(), identifiers(own_manifest()));
  // Two known names make sure the derived set really holds the own commands; two empty sets would
  // also compare equal.
  EXPECT_TRUE(expected.contains("tts_speak"));
  EXPECT_TRUE(expected.contains("dorvi_update_chunk"));
  for (const auto& manifest : config().access.manifests)
    if (!manifest.group.empty()) expected.merge(allowed_by(manifest, manifest.default_set));
  std::set<std::string> allowed;
  for (const auto& [command, grants] : policy().allowed) allowed.insert(command);
  EXPECT_EQ(allowed, expected);
  // The expected set grows with the default sets, so the comparison above would accept a command
  // newly added to one. Naming these commands makes such a change fail here.
  for (const char* refused : {"window.set_title", "window.set_size", "window.close", "webview.create_webview",
                              "webview.clear_all_browsing_data", "app.show", "app.set_theme",
                              "app.default_window_icon"})
    EXPECT_FALSE(policy().allowed.contains(refused)) << refused;
}

TEST(ResolvedPolicy, EveryCommandHasTheThreeGrantsInOrder) {
  for (const auto& [command, grants] : policy().allowed) {
    // An assertion that ends the test, since the lines below index the first three grants.
    ASSERT_EQ(grants.size(), 3u) << command;
    for (const auto& grant : grants) {
      EXPECT_EQ(grant.windows, std::vector<std::string>{"main"}) << command;
      EXPECT_TRUE(grant.webviews.empty()) << command;
    }
    // The order is own pages, panel, subdomains. The origin list expected for the main window
    // further down has the same order.
    EXPECT_TRUE(std::holds_alternative<LocalOrigin>(grants[0].origin)) << command;
    EXPECT_EQ(std::get<UrlPattern>(grants[1].origin).source(), test_hosts::panel("")) << command;
    EXPECT_EQ(std::get<UrlPattern>(grants[2].origin).source(), "https://*." + test_hosts::service_domain) << command;
  }
}

TEST(ResolvedPolicy, ManifestsCarryAnAllowAndADenyForEachOwnCommand) {
  std::set<std::string> names;
  for (const auto& permission : own_manifest().permissions) names.insert(permission.identifier);
  auto commands = allowed_by(own_manifest(), identifiers(own_manifest()));
  // With the two lookups below, this count leaves no room for other permissions: n commands need n
  // allow names and n deny names, which makes 2n.
  EXPECT_EQ(names.size(), 2 * commands.size());
  // Taken by value because the name is rewritten: commands use underscores and permission
  // identifiers hyphens, so tts_speak is looked up as allow-tts-speak and deny-tts-speak.
  for (std::string command : commands) {
    std::ranges::replace(command, '_', '-');
    EXPECT_TRUE(names.contains("allow-" + command)) << command;
    EXPECT_TRUE(names.contains("deny-" + command)) << command;
  }
  EXPECT_TRUE(own_manifest().default_set.empty());
  EXPECT_EQ(config().access.manifests.size(), 10u);
}

// One row of the table: a caller, a command and the expected verdict. The name becomes part of the
// test's name, so it must be unique within the table.
struct Check {
  const char* name;
  std::string command;
  std::string window;
  std::string url;
  bool admitted;
};

class AccessCheck : public testing::TestWithParam<Check> {};

TEST_P(AccessCheck, JudgesWindowOriginAndName) {
  const Check& check = GetParam();
  Caller caller{check.window, check.window, check.url};
  EXPECT_EQ(dorvi::runtime::admits(policy(), check.command, caller), check.admitted)
      << check.command << " from " << check.window << " at " << check.url;
}

using test_hosts::panel;
using test_hosts::service_domain;

INSTANTIATE_TEST_SUITE_P(
    Table, AccessCheck,
    testing::Values(Check{"panel_page", "tts_speak", "main", panel("/app/videoedit?standalone=1"), true},
                    Check{"other_subdomain", "dorvi_update_install", "main",
                          test_hosts::on("https", "other." + service_domain), true},
                    Check{"fallback_page", "app.version", "main", "dorvi://localhost/index.html", true},
                    Check{"own_origin_root", "tts_speak", "main", "dorvi://localhost/", true},
                    Check{"own_scheme_other_host", "tts_speak", "main", "dorvi://elsewhere/index.html", false},
                    Check{"panel_over_http", "tts_speak", "main",
                          test_hosts::on("http", test_hosts::panel_host, "/app"), false},
                    Check{"bare_service_domain", "tts_speak", "main", test_hosts::on("https", service_domain), false},
                    Check{"foreign_host", "tts_speak", "main", "https://foreign.example/", false},
                    Check{"blank_page", "tts_speak", "main", "about:blank", false},
                    Check{"other_window", "tts_speak", "other", panel(), false},
                    Check{"refused_core_command", "window.set_title", "main", panel(), false},
                    Check{"unknown_command", "no_such_command", "main", panel(), false},
                    Check{"command_in_capitals", "TTS_SPEAK", "main", panel(), false}),
    [](const testing::TestParamInfo<Check>& info) { return std::string(info.param.name); });

TEST(AccessCheck, ADenyEntryOverridesAnAllow) {
  // A copy, so the shared policy keeps its empty deny list for the other tests.
  AccessPolicy custom = policy();
  custom.denied["tts_speak"] = {{{"main"}, {}, LocalOrigin{}}};
  EXPECT_FALSE(dorvi::runtime::admits(custom, "tts_speak", {"main", "main", "dorvi://localhost/index.html"}));
  EXPECT_TRUE(dorvi::runtime::admits(custom, "tts_speak", {"main", "main", panel()}));
}

// Turns each rule into text, so that a whole list, order included, can be compared at once and
// read in a failure message.
std::vector<std::string> sources_of(const std::vector<dorvi::runtime::OriginRule>& origins) {
  std::vector<std::string> sources;
  for (const auto& rule : origins)
    sources.push_back(std::holds_alternative<LocalOrigin>(rule) ? "local" : std::get<UrlPattern>(rule).source());
  return sources;
}

UrlPattern pattern(const char* source) { return UrlPattern::compile(source).value(); }

TEST(OriginsGrantedIn, TheMainWindowHasTheOwnPagesThePanelAndTheSubdomains) {
  EXPECT_EQ(sources_of(dorvi::runtime::origins_granted_in(policy(), "main")),
            (std::vector<std::string>{"local", panel(""), "https://*." + service_domain}));
  EXPECT_TRUE(dorvi::runtime::origins_granted_in(policy(), "other").empty());
}

// For "main", the "*" grant gives any.example, the "side" grant is passed over, and the grant that
// names only the webview "main" gives the local origin. Command "b" repeats both origins, which
// are still listed once. The denied origin does not appear, as only allowed grants count. For
// "side", the webview grant drops out and side.example comes in.
TEST(OriginsGrantedIn, EachOriginOnceFromGrantsThatCoverTheWindow) {
  AccessPolicy custom;
  custom.allowed["a"] = {{{"*"}, {}, pattern("https://any.example")},
                         {{"side"}, {}, pattern("https://side.example")},
                         {{}, {"main"}, LocalOrigin{}}};
  custom.allowed["b"] = {{{"main"}, {}, pattern("https://any.example")}, {{"main"}, {}, LocalOrigin{}}};
  custom.denied["c"] = {{{"main"}, {}, pattern("https://denied.example")}};
  EXPECT_EQ(sources_of(dorvi::runtime::origins_granted_in(custom, "main")),
            (std::vector<std::string>{"https://any.example", "local"}));
  EXPECT_EQ(sources_of(dorvi::runtime::origins_granted_in(custom, "side")),
            (std::vector<std::string>{"https://any.example", "https://side.example"}));
}

TEST(OriginAdmits, OwnPagesOnlyByTheLocalRule) {
  using dorvi::runtime::origin_admits;
  EXPECT_TRUE(origin_admits(LocalOrigin{}, "dorvi://localhost/index.html"));
  EXPECT_FALSE(origin_admits(LocalOrigin{}, panel()));
  // A pattern never stands in for the local rule, even when it spells out the address of the own
  // pages.
  EXPECT_FALSE(origin_admits(pattern("dorvi://localhost"), "dorvi://localhost/index.html"));
  // A pattern that names only scheme and host leaves path, query and fragment free.
  EXPECT_TRUE(origin_admits(pattern("https://*.example"), "https://a.example/page?x#y"));
  // The wildcard stretches only to the left: the host must end in ".example", and here it ends in
  // ".evil".
  EXPECT_FALSE(origin_admits(pattern("https://*.example"), "https://a.example.evil/"));
}

}  // namespace
