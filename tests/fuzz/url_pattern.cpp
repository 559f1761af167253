// The main capability's origin rules against any page address: whatever
// the two remote patterns, or a policy built from them, let through must be
// https on the default port at the panel host or a subdomain of the service
// domain, by a hand-written reading of the address. What the shell's own
// origin lets through must be a dorvi://localhost page.
//
// The first byte picks how the rest becomes an address: as it is, or as the
// authority of an https address (with or without a path), so that the
// fuzzer spends its time on hosts, ports and user names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "reference_url.h"
#include "runtime/calls/access_policy.h"
#include "runtime/calls/url_pattern.h"

namespace {

using dorvi::runtime::AccessPolicy;
using dorvi::runtime::Grant;
using dorvi::runtime::UrlPattern;

UrlPattern compiled(std::string_view source) {
  auto pattern = UrlPattern::compile(source);
  FUZZ_CHECK(pattern.ok());
  return *pattern;
}

struct Rules {
  // What config/capabilities/main.json makes of the build settings.
  UrlPattern panel = compiled("https://" FUZZ_PANEL_HOST);
  UrlPattern subdomains = compiled("https://*." FUZZ_SERVICE_DOMAIN);
  AccessPolicy remote;  // "call" allowed for both patterns in window "main"
  AccessPolicy local;   // "call" allowed for the shell's own pages

  Rules() {
    remote.allowed["call"] = {Grant{{"main"}, {}, panel}, Grant{{"main"}, {}, subdomains}};
    local.allowed["call"] = {Grant{{"main"}, {}, dorvi::runtime::LocalOrigin{}}};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Rules rules;
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string url;
  switch (data[0] % 3) {
    case 0: url = rest; break;
    case 1: url = "https://" + std::string(rest) + "/x"; break;
    default: url = "https://" + std::string(rest); break;
  }

  const bool trusted = fuzz::is_trusted_remote(url);
  if (rules.panel.matches(url)) FUZZ_CHECK(trusted && fuzz::split_url(url)->host == fuzz::panel_host);
  if (rules.subdomains.matches(url)) FUZZ_CHECK(trusted);
  if (dorvi::runtime::admits(rules.remote, "call", {"main", "main", url})) FUZZ_CHECK(trusted);
  if (dorvi::runtime::admits(rules.local, "call", {"main", "main", url})) FUZZ_CHECK(fuzz::is_own_page(url));
  // A grant names its window; another window gets nothing.
  FUZZ_CHECK(!dorvi::runtime::admits(rules.remote, "call", {"other", "other", url}));
  FUZZ_CHECK(!dorvi::runtime::admits(rules.remote, "other-command", {"main", "main", url}));
  return 0;
}
