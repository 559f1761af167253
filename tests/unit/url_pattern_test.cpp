/*
 * Checks which addresses a URL pattern admits, mainly for two https patterns, one for a fixed host
 * and one for the subdomains of a domain. Tables pair an address with the expected answer, and the
 * tests after them look at parsing, default parts, ports, refused patterns and long hosts. Much of
 * the weight lies on addresses that two parsers could read differently: such an address has to
 * match nothing, even if one reading of it would be admitted.
 */
#include "runtime/calls/url_pattern.h"

#include <gtest/gtest.h>

#include "runtime/calls/access_policy.h"
#include "case_name.h"

namespace {

using dorvi::runtime::UrlPattern;

// Compiles a pattern that the test expects to be valid, and names the source text if it is not.
UrlPattern compiled(const char* source) {
  auto pattern = UrlPattern::compile(source);
  EXPECT_TRUE(pattern.ok()) << source;
  return pattern.value();
}

// One address with the answer expected from both patterns, so a row also shows where the two
// differ: other.dorvi.io is admitted only by the wildcard.
struct Case {
  const char* url;
  bool panel;      // https://panel.dorvi.io
  bool subdomain;  // https://*.dorvi.io
};

class PolicyPatterns : public testing::TestWithParam<Case> {};

TEST_P(PolicyPatterns, AdmitOnlyTheirHostsOverHttpsOnTheDefaultPort) {
  // Static, so the patterns are compiled once per process and not again for each row.
  static const UrlPattern panel = compiled("https://panel.dorvi.io");
  static const UrlPattern subdomains = compiled("https://*.dorvi.io");
  EXPECT_EQ(panel.matches(GetParam().url), GetParam().panel) << GetParam().url;
  EXPECT_EQ(subdomains.matches(GetParam().url), GetParam().subdomain) << GetParam().url;
}

// The wildcard spans several labels (a.b.dorvi.io) but needs at least one, so dorvi.io itself
// fails, and the dot before the domain keeps evildorvi.io out. Scheme and host compare without
// case, and an explicit :443 equals the default port. Credentials and an escaped dot in the host
// are accepted when they read in one way only; a backslash, an extra "@", or an escaped slash,
// colon or space near the host is refused. The addresses themselves are turned into the test
// names.
INSTANTIATE_TEST_SUITE_P(
    Table, PolicyPatterns,
    testing::Values(Case{"https://panel.dorvi.io/app/videoedit?standalone=1", true, true},
                    Case{"https://panel.dorvi.io", true, true},
                    Case{"https://panel.dorvi.io/a/b?x=1#frag", true, true},
                    Case{"https://panel.dorvi.io:443/app", true, true},
                    Case{"http://panel.dorvi.io/app", false, false},
                    Case{"https://panel.dorvi.io:8443/app", false, false},
                    Case{"https://other.dorvi.io/", false, true},
                    Case{"https://a.b.dorvi.io/", false, true},
                    Case{"https://dorvi.io/", false, false},
                    Case{"https://foreign.example/", false, false},
                    Case{"https://dorvi.io.evil.example/", false, false},
                    Case{"https://panel.dorvi.io.evil.example/", false, false},
                    Case{"https://evildorvi.io/", false, false},
                    Case{"https://PANEL.DORVI.IO/app", true, true},
                    Case{"HTTPS://Panel.Dorvi.Io/app", true, true},
                    Case{"https://panel.dorvi.io./app", false, false},
                    // An international host: in its ASCII form it is a
                    // subdomain, and with a trailing dot, as above, none.
                    Case{"https://pa\xc5\x8fnel.dorvi.io/", false, true},
                    Case{"https://pa\xc5\x8fnel.dorvi.io./", false, false},
                    Case{"https://pa%C5%8Fnel.dorvi.io./", false, false},
                    // Found by the url_pattern fuzz target: empty labels, and
                    // hosts GLib reads where a browser reads another or none.
                    Case{"https://.dorvi.io/", false, false},
                    Case{"https://a..dorvi.io/", false, false},
                    Case{"https://..panel.dorvi.io/", false, false},
                    Case{"https://u@panel@.dorvi.io/", false, false},
                    Case{"https://evil.example\\@panel.dorvi.io/", false, false},
                    Case{"https://evil.example\\:pw@panel.dorvi.io/", false, false},
                    Case{"https://evil.example%2f.dorvi.io/", false, false},
                    Case{"https://evil.example%3a.dorvi.io/", false, false},
                    Case{"https://x%20y.dorvi.io/", false, false},
                    Case{"https://panel%2Edorvi.io/", true, true},
                    Case{"https://user:pw@panel.dorvi.io/", true, true},
                    Case{"wss://panel.dorvi.io/", false, false},
                    Case{"dorvi://localhost/index.html", false, false},
                    Case{"not a url", false, false}, Case{"", false, false}),
    [](const testing::TestParamInfo<Case>& info) { return test_names::from_text(info.param.url); });

// Addresses as WebKit reports them: a "%" that starts no escape stays as
// it is ("#zoom=50%"), and is data after the host; in the host and the user
// name it still makes the address unreadable.
struct StrayPercent {
  const char* name;
  // A std::string and not a char pointer, because one address contains a NUL.
  std::string url;
  bool admitted;  // by https://*.dorvi.io
};

class StrayPercents : public testing::TestWithParam<StrayPercent> {};

TEST_P(StrayPercents, AreDataAfterTheHostOnly) {
  static const UrlPattern subdomains = compiled("https://*.dorvi.io");
  EXPECT_EQ(subdomains.matches(GetParam().url), GetParam().admitted) << GetParam().url;
}

// Admitted rows have their stray "%" after the host, including the forms where "?" or "#" follows
// the host directly. The refused rows after in_user_name show that a harmless "%" later on does
// not excuse a bad host, user name or scheme. The length 35 makes the string go on past its NUL;
// without it the text would end there and be an admitted address.
INSTANTIATE_TEST_SUITE_P(
    Table, StrayPercents,
    testing::Values(StrayPercent{"in_fragment", "https://panel.dorvi.io/app#zoom=50%", true},
                    StrayPercent{"in_query", "https://panel.dorvi.io/app?q=100%", true},
                    StrayPercent{"in_path", "https://panel.dorvi.io/100%/x", true},
                    StrayPercent{"before_non_hex", "https://panel.dorvi.io/a%zz?b=%g1#%%", true},
                    StrayPercent{"beside_escapes", "https://panel.dorvi.io/%41%?%25%#%2", true},
                    StrayPercent{"without_path", "https://panel.dorvi.io?q=%", true},
                    StrayPercent{"fragment_only", "https://panel.dorvi.io#%", true},
                    StrayPercent{"in_host", "https://panel%.dorvi.io/", false},
                    StrayPercent{"in_user_name", "https://u%@panel.dorvi.io/", false},
                    StrayPercent{"with_nul", std::string("https://a.dorvi.io\0.evil.example/#%", 35), false},
                    StrayPercent{"with_empty_label", "https://a..dorvi.io/#50%", false},
                    StrayPercent{"with_space_in_host", "https://x y.dorvi.io/?q=%", false},
                    StrayPercent{"with_backslash_in_user", "https://evil.example\\@panel.dorvi.io/%", false},
                    StrayPercent{"on_plain_http", "http://panel.dorvi.io/#50%", false}),
    [](const testing::TestParamInfo<StrayPercent>& info) { return std::string(info.param.name); });

TEST(UrlPattern, StrayPercentsReadAsTheEscapeTheyStandFor) {
  // A "%" that starts no escape is read as "%25", while a real escape stays as it is: in "5%25%"
  // only the last sign is expanded, which gives "5%25%25". In "50%" at the end nothing follows, so
  // it is expanded as well.
  auto parts = dorvi::runtime::parse_url("https://panel.dorvi.io/100%?q=5%25%#zoom=50%");
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->path, "/100%25");
  EXPECT_EQ(parts->query, "q=5%25%25");
  EXPECT_EQ(parts->fragment, "zoom=50%25");
  EXPECT_TRUE(dorvi::runtime::is_local_page("dorvi://localhost/index.html#zoom=50%"));
}

// Found by the url_pattern fuzz target: GLib stopped reading at the NUL.
TEST(UrlPattern, AnAddressWithANulMatchesNothing) {
  static const UrlPattern subdomains = compiled("https://*.dorvi.io");
  // The explicit length, 23 + 1 + 14 = 38, carries the text past the NUL.
  const std::string url("https://editor.dorvi.io\0.evil.example/", 38);
  EXPECT_FALSE(subdomains.matches(url));
  EXPECT_FALSE(dorvi::runtime::parse_url(url).has_value());
  // The part before the NUL matches on its own, so the refusal above is due to the NUL and what
  // follows it.
  EXPECT_TRUE(subdomains.matches(url.substr(0, url.find('\0'))));
}

TEST(UrlPattern, AddressLiteralsStillParse) {
  auto parts = dorvi::runtime::parse_url("https://[::1]:8443/x");
  ASSERT_TRUE(parts.has_value());
  // The host comes back without its brackets, and the colons inside them are not taken for the
  // start of a port.
  EXPECT_EQ(parts->host, "::1");
  EXPECT_EQ(parts->port, "8443");
  EXPECT_TRUE(dorvi::runtime::parse_url("https://127.0.0.1/").has_value());
}

TEST(UrlPattern, PathQueryAndFragmentDefaultToWildcards) {
  auto with_slash = compiled("https://panel.dorvi.io/");
  EXPECT_TRUE(with_slash.matches("https://panel.dorvi.io/deep/path?q#f"));
  auto with_path = compiled("https://panel.dorvi.io/app/*");
  EXPECT_TRUE(with_path.matches("https://panel.dorvi.io/app/videoedit"));
  EXPECT_FALSE(with_path.matches("https://panel.dorvi.io/other"));
}

TEST(UrlPattern, ExplicitPortIsMatchedExactly) {
  // A named port replaces the default and does not add to it, so the same host on 443 is refused.
  auto on_port = compiled("https://panel.dorvi.io:8443");
  EXPECT_TRUE(on_port.matches("https://panel.dorvi.io:8443/"));
  EXPECT_FALSE(on_port.matches("https://panel.dorvi.io/"));
}

TEST(UrlPattern, RefusesWhatItCannotReadFaithfully) {
  // These lack a scheme or host, or use a named group, an alternation, a port that is no number,
  // or a user name. Compiling fails, so none of them turns into a pattern that matches something
  // else than its text suggests.
  for (const char* bad : {"panel.dorvi.io", "://panel.dorvi.io", "https://", "https://:name.dorvi.io",
                          "https://(a|b).dorvi.io", "https://panel.dorvi.io:port", "https://u@panel.dorvi.io"}) {
    auto pattern = UrlPattern::compile(bad);
    EXPECT_FALSE(pattern.ok()) << bad;
  }
}

TEST(UrlPattern, WildcardsCostLinearTimeOnHostileHosts) {
  // The host has no "b" before ".dorvi.io", so no split among the stars can succeed. A matcher
  // that tried them all would take far too long on 5000 letters; no time is asserted, so a
  // regression would show as a test that does not finish.
  auto pattern = compiled("https://*a*a*a*a*a*a*a*a*b.dorvi.io");
  std::string host(5000, 'a');
  EXPECT_FALSE(pattern.matches("https://" + host + ".dorvi.io/"));
}

}  // namespace
