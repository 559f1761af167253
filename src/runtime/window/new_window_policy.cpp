#include "runtime/window/new_window_policy.h"

#include "runtime/callback_data.h"

namespace dorvi::runtime {
namespace {

using Handler = std::shared_ptr<DefaultHandler>;

void hand_over(WebKitNavigationAction* action, gpointer handler) {
  if (!action) return;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  (*static_cast<Handler*>(handler))
      ->open(request ? webkit_uri_request_get_uri(request) : nullptr,
             webkit_navigation_action_is_user_gesture(action) != FALSE);
}

bool is_middle_click(WebKitNavigationAction* action) {
  return webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
         webkit_navigation_action_get_mouse_button(action) == GDK_BUTTON_MIDDLE;
}

// A target="_blank" link arrives here first; ignoring it means no view is
// ever asked for. A middle click arrives as an ordinary navigation of the
// page, which it must not become.
gboolean handle_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !is_middle_click(action)) return FALSE;
  hand_over(action, data);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open comes straight here. Returning no view makes it return null.
GtkWidget* handle_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  hand_over(action, data);
  return nullptr;
}

}  // namespace

void connect_new_window_policy(WebKitWebView* view, std::shared_ptr<DefaultHandler> handler) {
  connect_owned(view, "decide-policy", G_CALLBACK(handle_decide_policy), std::make_unique<Handler>(handler));
  connect_owned(view, "create", G_CALLBACK(handle_create), std::make_unique<Handler>(std::move(handler)));
}

}  // namespace dorvi::runtime
