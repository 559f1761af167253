/*
 * Turns three kinds of input into a PageKey and carries it out on the web view: key presses the
 * view left unhandled, arrow keys posted by an injected script, and mouse buttons caught ahead of
 * the view. Both keyboard routes are decided in page_key_for, the script's after page_key_for_dom
 * has translated DOM names and modifiers into GDK ones. No state is kept here between events; zoom
 * steps start from the level the view reports.
 */
#include "runtime/window/page_keys.h"

#include <algorithm>
#include <array>
#include <string>

#include "runtime/glib_ptr.h"

namespace dorvi::runtime {
namespace {

// Must stay in ascending order: zoom_after takes the first level above the current one from the
// front and the first below it from the back, and the two ends are the limits.
constexpr std::array zoom_levels{0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// Levels that differ by less than this are the same step.
constexpr double zoom_tolerance = 0.005;

bool is_arrow(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_Right:
    case GDK_KEY_Up:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Left:
    case GDK_KEY_KP_Right:
    case GDK_KEY_KP_Up:
    case GDK_KEY_KP_Down:
      return true;
    default:
      return false;
  }
}

void act(WebKitWebView* view, PageKey key) {
  switch (key) {
    case PageKey::reload:
      webkit_web_view_reload(view);
      break;
    case PageKey::reload_bypassing_cache:
      webkit_web_view_reload_bypass_cache(view);
      break;
    case PageKey::zoom_in:
    case PageKey::zoom_out:
    case PageKey::zoom_reset:
      webkit_web_view_set_zoom_level(view, zoom_after(key, webkit_web_view_get_zoom_level(view)));
      break;
    case PageKey::back:
      webkit_web_view_go_back(view);
      break;
    case PageKey::forward:
      webkit_web_view_go_forward(view);
      break;
  }
}

// WebKit hands a key back to the widget only once the page has seen it and
// neither handled it nor prevented its default, and connected after the
// class handler, this runs only then.
gboolean handle_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  // Arrow keys come from the page's own events (below), once only.
  if (is_arrow(event->keyval)) return FALSE;
  auto key = page_key_for(event->keyval, static_cast<GdkModifierType>(event->state));
  if (!key) return FALSE;
  act(WEBKIT_WEB_VIEW(widget), *key);
  return TRUE;
}

// WebKit keeps every arrow key for scrolling, whether or not the page took
// it, and never hands one back. This script, in a world of its own that the
// page cannot reach, sees each arrow key once the page's listeners have,
// and passes on those whose default none of them prevented.
constexpr char arrow_key_world[] = "dorvi-page-keys";
// The script spells this name out in messageHandlers, so a rename has to change both.
constexpr char arrow_key_channel[] = "dorvi_page_keys";
// The timeout puts the defaultPrevented check after the whole dispatch, so a listener that runs
// after this one still counts. isTrusted drops events that a script made up. The property names
// posted are the ones handle_arrow_key reads.
constexpr char arrow_key_script[] = R"js(
addEventListener("keydown", event => {
  if (!event.isTrusted || !event.key.startsWith("Arrow")) return;
  setTimeout(() => {
    if (event.defaultPrevented) return;
    window.webkit.messageHandlers.dorvi_page_keys.postMessage(
        {key: event.key, alt: event.altKey, ctrl: event.ctrlKey, shift: event.shiftKey, meta: event.metaKey});
  });
});
)js";

// A missing property comes back as undefined, which is not a boolean, so it counts as false.
bool flag_of(JSCValue* message, const char* name) {
  auto flag = adopt(jsc_value_object_get_property(message, name));
  return flag && jsc_value_is_boolean(flag.get()) && jsc_value_to_boolean(flag.get());
}

gboolean handle_arrow_key(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                          gpointer view) {
  auto key = jsc_value_is_object(message) ? adopt(jsc_value_object_get_property(message, "key")) : nullptr;
  if (key && jsc_value_is_string(key.get())) {
    CharPtr name(jsc_value_to_string(key.get()));
    DomModifiers modifiers{flag_of(message, "alt"), flag_of(message, "ctrl"), flag_of(message, "shift"),
                           flag_of(message, "meta")};
    // Up and Down get this far but map to no action. ArrowLeft with Alt becomes GDK_KEY_Left with
    // GDK_MOD1_MASK, and so back.
    if (auto page_key = page_key_for_dom(name.get(), modifiers)) act(WEBKIT_WEB_VIEW(view), *page_key);
  }
  // postMessage gave the script a promise, so a message is answered, with undefined, even when it
  // was malformed or led to nothing.
  auto nothing = adopt(jsc_value_new_undefined(jsc_value_get_context(message)));
  webkit_script_message_reply_return_value(reply, nothing.get());
  return TRUE;
}

void forward_arrow_keys(WebKitWebView* view) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  GPtr<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new_for_world(arrow_key_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, arrow_key_world, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
  std::string signal = std::string("script-message-with-reply-received::") + arrow_key_channel;
  // Connected before the channel is registered, so no message can arrive unheard. Tying the
  // handler to `view` drops it when the view goes, since the content manager may outlive it.
  g_signal_connect_object(content, signal.c_str(), G_CALLBACK(handle_arrow_key), view, GConnectFlags{});
  // Registered in the script's world only, so the page's own scripts find no such handler.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, arrow_key_channel,
                                                                         arrow_key_world);
}

// Ahead of the engine, which takes these buttons for the primary one: the
// page would see a click. Their releases are kept from it too.
gboolean handle_button(GtkWidget* widget, GdkEventButton* event, gpointer) {
  auto key = page_key_for_button(event->button);
  if (!key) return FALSE;
  // GDK reports a double click as two plain presses plus a GDK_2BUTTON_PRESS; acting on plain
  // presses alone makes that two steps, not three.
  if (event->type == GDK_BUTTON_PRESS) act(WEBKIT_WEB_VIEW(widget), *key);
  return TRUE;
}

}  // namespace

std::optional<PageKey> page_key_for(guint keyval, GdkModifierType state) {
  // The comparisons below are exact, so lock keys and held mouse buttons are masked out first;
  // otherwise Num Lock would keep the shortcuts from matching.
  constexpr auto considered = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK;
  const auto mods = state & considered;
  const bool shift = mods & GDK_SHIFT_MASK;
  // Shift is part of typing "+" on many layouts, so it may come along there.
  const auto without_shift = mods & ~GDK_SHIFT_MASK;
  const guint key = gdk_keyval_to_lower(keyval);

  if (key == GDK_KEY_F5 && without_shift == 0) return shift ? PageKey::reload_bypassing_cache : PageKey::reload;
  if (mods == 0 && key == GDK_KEY_Back) return PageKey::back;
  if (mods == 0 && key == GDK_KEY_Forward) return PageKey::forward;
  if (mods == GDK_MOD1_MASK && (key == GDK_KEY_Left || key == GDK_KEY_KP_Left)) return PageKey::back;
  if (mods == GDK_MOD1_MASK && (key == GDK_KEY_Right || key == GDK_KEY_KP_Right)) return PageKey::forward;
  // Past this point Ctrl is held, with at most Shift beside it: Ctrl+Alt+R ends here with nothing.
  if (without_shift != GDK_CONTROL_MASK) return std::nullopt;
  switch (key) {
    case GDK_KEY_F5:
      return PageKey::reload_bypassing_cache;
    case GDK_KEY_r:
      return shift ? PageKey::reload_bypassing_cache : PageKey::reload;
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      return PageKey::zoom_in;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      return PageKey::zoom_out;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    // Keypad 0 arrives as KP_Insert while Num Lock is off.
    case GDK_KEY_KP_Insert:
      return shift ? std::nullopt : std::optional(PageKey::zoom_reset);
    default:
      return std::nullopt;
  }
}

std::optional<PageKey> page_key_for_dom(std::string_view key, DomModifiers modifiers) {
  // GDK_KEY_VoidSymbol marks a name that is not an arrow. DOM names do not tell the keypad's
  // arrows apart, so both sorts become the main keys' values.
  guint keyval = key == "ArrowLeft"    ? GDK_KEY_Left
                 : key == "ArrowRight" ? GDK_KEY_Right
                 : key == "ArrowUp"    ? GDK_KEY_Up
                 : key == "ArrowDown"  ? GDK_KEY_Down
                                       : GDK_KEY_VoidSymbol;
  if (keyval == GDK_KEY_VoidSymbol) return std::nullopt;
  guint state = (modifiers.alt ? GDK_MOD1_MASK : 0) | (modifiers.ctrl ? GDK_CONTROL_MASK : 0) |
                (modifiers.shift ? GDK_SHIFT_MASK : 0) | (modifiers.meta ? GDK_META_MASK : 0);
  return page_key_for(keyval, static_cast<GdkModifierType>(state));
}

std::optional<PageKey> page_key_for_button(guint button) {
  constexpr guint back_button = 8;
  constexpr guint forward_button = 9;
  if (button == back_button) return PageKey::back;
  if (button == forward_button) return PageKey::forward;
  return std::nullopt;
}

double zoom_after(PageKey key, double current) {
  switch (key) {
    case PageKey::zoom_in: {
      // The tolerance skips the level the view is already on despite rounding: from 1.1 the next
      // must exceed 1.105, so 1.25 is taken. At 3.0 nothing is higher and it stays 3.0.
      auto next = std::ranges::find_if(zoom_levels, [&](double level) { return level > current + zoom_tolerance; });
      return next == zoom_levels.end() ? zoom_levels.back() : *next;
    }
    case PageKey::zoom_out: {
      // Searched from the top down: from 1.0 the first level under 0.995 is 0.9, and at 0.3 none
      // is lower, so 0.3 stays.
      auto lower = std::ranges::find_if(zoom_levels.rbegin(), zoom_levels.rend(),
                                        [&](double level) { return level < current - zoom_tolerance; });
      return lower == zoom_levels.rend() ? zoom_levels.front() : *lower;
    }
    case PageKey::zoom_reset:
      return 1.0;
    case PageKey::reload:
    case PageKey::reload_bypassing_cache:
    case PageKey::back:
    case PageKey::forward:
      break;
  }
  return current;
}

void connect_page_keys(WebKitWebView* view) {
  g_signal_connect_after(view, "key-press-event", G_CALLBACK(handle_key_press), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(handle_button), nullptr);
  g_signal_connect(view, "button-release-event", G_CALLBACK(handle_button), nullptr);
  forward_arrow_keys(view);
}

}  // namespace dorvi::runtime
