#include "runtime/window/page_keys.h"

#include <algorithm>
#include <array>

namespace dorvi::runtime {
namespace {

constexpr std::array zoom_levels{0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// Levels that differ by less than this are the same step.
constexpr double zoom_tolerance = 0.005;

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
  auto key = page_key_for(event->keyval, static_cast<GdkModifierType>(event->state));
  if (!key) return FALSE;
  act(WEBKIT_WEB_VIEW(widget), *key);
  return TRUE;
}

// Ahead of the engine, which would take the press for a click of its own.
gboolean handle_button_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
  auto key = event->type == GDK_BUTTON_PRESS ? page_key_for_button(event->button) : std::nullopt;
  if (!key) return FALSE;
  act(WEBKIT_WEB_VIEW(widget), *key);
  return TRUE;
}

}  // namespace

std::optional<PageKey> page_key_for(guint keyval, GdkModifierType state) {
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
    case GDK_KEY_KP_Insert:
      return shift ? std::nullopt : std::optional(PageKey::zoom_reset);
    default:
      return std::nullopt;
  }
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
      auto next = std::ranges::find_if(zoom_levels, [&](double level) { return level > current + zoom_tolerance; });
      return next == zoom_levels.end() ? zoom_levels.back() : *next;
    }
    case PageKey::zoom_out: {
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
  g_signal_connect(view, "button-press-event", G_CALLBACK(handle_button_press), nullptr);
}

}  // namespace dorvi::runtime
