#include "runtime/calls/access_policy.h"

#include <algorithm>

#include "runtime/app/asset_scheme_name.h"

namespace dorvi::runtime {
namespace {

bool label_matches(std::string_view pattern, std::string_view label) {
  return pattern == "*" || pattern == label;
}

bool grant_admits(const Grant& grant, const Caller& caller, const std::optional<UrlParts>& url, bool local) {
  bool window_ok = std::ranges::any_of(grant.windows, [&](const auto& p) { return label_matches(p, caller.window_label); }) ||
                   std::ranges::any_of(grant.webviews, [&](const auto& p) { return label_matches(p, caller.webview_label); });
  if (!window_ok) return false;
  if (std::holds_alternative<LocalOrigin>(grant.origin)) return local;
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

bool admits(const AccessPolicy& policy, std::string_view command, const Caller& caller) {
  bool local = is_local_page(caller.page_url);
  auto url = parse_url(caller.page_url);
  return any_grant_admits(policy.allowed, command, caller, url, local) &&
         !any_grant_admits(policy.denied, command, caller, url, local);
}

}  // namespace dorvi::runtime
