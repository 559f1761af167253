#include "runtime/window/new_window_policy.h"

#include "runtime/window/default_handler.h"

namespace dorvi::runtime {
namespace {

const char* request_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  return request ? webkit_uri_request_get_uri(request) : nullptr;
}

bool is_middle_click(WebKitNavigationAction* action) {
  return webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
         webkit_navigation_action_get_mouse_button(action) == GDK_BUTTON_MIDDLE;
}

// A target="_blank" link arrives here first; ignoring it means no view is
// ever asked for. A middle click arrives as an ordinary navigation of the
// page, which it must not become.
gboolean handle_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !is_middle_click(action)) return FALSE;
  open_with_default_handler(view, request_uri(action), *static_cast<std::weak_ptr<NoticeBar>*>(data));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open comes straight here. Returning no view makes it return null.
GtkWidget* handle_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  open_with_default_handler(view, request_uri(action), *static_cast<std::weak_ptr<NoticeBar>*>(data));
  return nullptr;
}

}  // namespace

void connect_new_window_policy(WebKitWebView* view, std::weak_ptr<NoticeBar> notice) {
  auto release = [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<NoticeBar>*>(data); };
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(handle_decide_policy), new std::weak_ptr<NoticeBar>(notice),
                        release, GConnectFlags{});
  g_signal_connect_data(view, "create", G_CALLBACK(handle_create), new std::weak_ptr<NoticeBar>(std::move(notice)),
                        release, GConnectFlags{});
}

}  // namespace dorvi::runtime
