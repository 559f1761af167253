// The keys a browser window answers: reload and zoom. They act only on keys
// the page left alone, so a page with shortcuts of its own keeps them.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

namespace dorvi::runtime {

enum class PageKey { reload, reload_bypassing_cache, zoom_in, zoom_out, zoom_reset };

// Ctrl+R and F5 reload (with Shift, or Ctrl+F5, past the cache); Ctrl with
// plus (or equals), minus and 0 zoom, on the main keys and the keypad.
std::optional<PageKey> page_key_for(guint keyval, GdkModifierType state);

// The zoom level after `key` from `current`: the next step of a fixed
// ladder, as browsers do, so that in and out return to the same levels.
double zoom_after(PageKey key, double current);

// Acts on the keys of `view` that the page did not handle. The zoom level
// stays on the view for the rest of its life, across loads.
void connect_page_keys(WebKitWebView* view);

}  // namespace dorvi::runtime
