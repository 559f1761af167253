#include "runtime/window/navigation_policy.h"

#include <algorithm>
#include <array>
#include <string>

#include "runtime/app/asset_scheme_name.h"
#include "runtime/callback_data.h"

namespace dorvi::runtime {
namespace {

// What the engine shows itself, besides the shell's own pages. Script
// addresses run in the page and never leave it; "about:" is the blank page.
constexpr std::array shown_schemes = {"http", "https", "about", "data", "blob", "javascript"};

bool is_web(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

bool is_shown(std::string_view scheme) {
  return scheme == asset_scheme ||
         std::ranges::any_of(shown_schemes, [&](std::string_view shown) { return shown == scheme; });
}

bool is_trusted(std::string_view uri, std::span<const OriginRule> trusted) {
  return std::ranges::any_of(trusted, [&](const OriginRule& rule) { return origin_admits(rule, uri); });
}

struct PolicyData {
  std::shared_ptr<DefaultHandler> handler;
  std::vector<OriginRule> trusted;
};

gboolean handle_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return FALSE;
  const auto* policy = static_cast<const PolicyData*>(data);
  Navigation navigation{uri,
                        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
                        webkit_navigation_action_is_user_gesture(action) != FALSE,
                        webkit_navigation_action_is_redirect(action) != FALSE};
  switch (route_navigation(navigation, policy->trusted)) {
    case NavigationRoute::stay:
      return FALSE;
    case NavigationRoute::open_outside:
      policy->handler->open(uri, navigation.user_gesture);
      break;
    case NavigationRoute::drop:
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

NavigationRoute route_navigation(const Navigation& navigation, std::span<const OriginRule> trusted) {
  if (navigation.uri.find('\0') != std::string_view::npos) return NavigationRoute::drop;
  const char* peeked = g_uri_peek_scheme(std::string(navigation.uri).c_str());
  std::string_view scheme = peeked ? peeked : "";
  if (scheme == "mailto") return NavigationRoute::open_outside;
  if (!is_shown(scheme)) return NavigationRoute::drop;
  // A redirect keeps the click that started it; where the server sends the
  // page (a sign-in on another host) is the page's own way.
  bool followed_by_user = navigation.link_clicked && navigation.user_gesture && !navigation.redirect;
  if (!is_web(scheme) || !followed_by_user || is_trusted(navigation.uri, trusted)) return NavigationRoute::stay;
  // An address the browser could not open either stays out of the window.
  return opens_with_default_handler(navigation.uri) ? NavigationRoute::open_outside : NavigationRoute::drop;
}

void connect_navigation_policy(WebKitWebView* view, std::shared_ptr<DefaultHandler> handler,
                               std::vector<OriginRule> trusted) {
  connect_owned(view, "decide-policy", G_CALLBACK(handle_decide_policy),
                std::make_unique<PolicyData>(PolicyData{std::move(handler), std::move(trusted)}));
}

}  // namespace dorvi::runtime
