// The keys a browser window answers: reload, zoom and the steps back and
// forward in its history, and the mouse's back and forward buttons. They act
// only on keys the page left alone, so a page with shortcuts of its own
// keeps them. The page gets no events of those buttons.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

namespace dorvi::runtime {

enum class PageKey { reload, reload_bypassing_cache, zoom_in, zoom_out, zoom_reset, back, forward };

// Ctrl+R and F5 reload (with Shift, or Ctrl+F5, past the cache); Ctrl with
// plus (or equals), minus and 0 zoom, on the main keys and the keypad;
// Alt with Left or Right, on either, and a keyboard's own Back and Forward
// keys step through the history.
std::optional<PageKey> page_key_for(guint keyval, GdkModifierType state);

// The modifiers of a page's keyboard event.
struct DomModifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool meta = false;
};

// The same for an arrow key as the page's keyboard event names it
// ("ArrowLeft"); nothing for any other key.
std::optional<PageKey> page_key_for_dom(std::string_view key, DomModifiers modifiers);

// The mouse's back and forward buttons (8 and 9 on X11 and Wayland alike).
std::optional<PageKey> page_key_for_button(guint button);

// The zoom level after `key` from `current`: the next step of a fixed
// ladder, as browsers do, so that in and out return to the same levels.
double zoom_after(PageKey key, double current);

// Acts on the keys of `view` that the page did not handle, and on its back
// and forward buttons. The arrow keys come from a script of the runtime's
// own in each top-level document, since the engine keeps them. The zoom level
// stays on the view for the rest of its life, across loads.
void connect_page_keys(WebKitWebView* view);

}  // namespace dorvi::runtime
