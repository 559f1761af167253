/*
 * Decides whether a page may run a command by matching window and web view labels and the page's
 * origin against a policy's grants. admits parses the caller's URL once and passes it, with the
 * local flag, through any_grant_admits to grant_admits, for the allow side and then the deny side.
 * The functions keep no state between calls.
 */
#include "runtime/calls/access_policy.h"

#include <algorithm>

#include "runtime/app/asset_scheme_name.h"

namespace dorvi::runtime {
namespace {

// The star is special only as the whole pattern: "*" matches "main", but "ma*" matches just a
// label spelled "ma*".
bool label_matches(std::string_view pattern, std::string_view label) {
  return pattern == "*" || pattern == label;
}

// One match in either list is enough, and a grant with both lists empty covers nothing.
bool grant_covers(const Grant& grant, std::string_view window_label, std::string_view webview_label) {
  return std::ranges::any_of(grant.windows, [&](const auto& p) { return label_matches(p, window_label); }) ||
         std::ranges::any_of(grant.webviews, [&](const auto& p) { return label_matches(p, webview_label); });
}

bool same_origin_rule(const OriginRule& a, const OriginRule& b) {
  if (a.index() != b.index()) return false;
  // The index check above makes both std::get calls valid. Sources are compared as text, so two
  // spellings of one pattern count as two rules.
  return std::holds_alternative<LocalOrigin>(a) || std::get<UrlPattern>(a).source() == std::get<UrlPattern>(b).source();
}

bool grant_admits(const Grant& grant, const Caller& caller, const std::optional<UrlParts>& url, bool local) {
  if (!grant_covers(grant, caller.window_label, caller.webview_label)) return false;
  if (std::holds_alternative<LocalOrigin>(grant.origin)) return local;
  // URL patterns are not tried on local pages; those need a LocalOrigin grant. A URL that does not
  // parse is neither local nor matched here, so no grant admits it.
  return !local && url && std::get<UrlPattern>(grant.origin).matches(*url);
}

bool any_grant_admits(const std::map<std::string, std::vector<Grant>, std::less<>>& grants, std::string_view command,
                      const Caller& caller, const std::optional<UrlParts>& url, bool local) {
  auto found = grants.find(command);
  return found != grants.end() &&
         std::ranges::any_of(found->second, [&](const Grant& g) { return grant_admits(g, caller, url, local); });
}

}  // namespace

bool is_local_page(std::string_view url) {
  auto parts = parse_url(url);
  return parts && parts->scheme == asset_scheme && parts->host == "localhost" && parts->port.empty() &&
         parts->username.empty() && parts->password.empty();
}

bool origin_admits(const OriginRule& rule, std::string_view url) {
  bool local = is_local_page(url);
  if (std::holds_alternative<LocalOrigin>(rule)) return local;
  return !local && std::get<UrlPattern>(rule).matches(url);
}

std::vector<OriginRule> origins_granted_in(const AccessPolicy& policy, std::string_view window_label) {
  // A window's web view carries the window's label.
  std::vector<OriginRule> origins;
  // Reads the allow side only: an origin stays listed even where deny entries refuse its commands.
  for (const auto& [command, grants] : policy.allowed)
    for (const Grant& grant : grants) {
      bool known = std::ranges::any_of(origins, [&](const OriginRule& seen) { return same_origin_rule(seen, grant.origin); });
      if (!known && grant_covers(grant, window_label, window_label)) origins.push_back(grant.origin);
    }
  return origins;
}

bool admits(const AccessPolicy& policy, std::string_view command, const Caller& caller) {
  bool local = is_local_page(caller.page_url);
  auto url = parse_url(caller.page_url);
  return any_grant_admits(policy.allowed, command, caller, url, local) &&
         !any_grant_admits(policy.denied, command, caller, url, local);
}

}  // namespace dorvi::runtime
