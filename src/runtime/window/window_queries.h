// Read-only facts about a window, in the shapes pages receive. Sizes and
// positions are in physical pixels.
#pragma once

#include "runtime/json.h"
#include "runtime/window/window.h"

namespace dorvi::runtime {

Json query_title(const Window& window);
Json query_scale_factor(const Window& window);
Json query_inner_size(const Window& window);
Json query_outer_size(const Window& window);
Json query_inner_position(const Window& window);
Json query_outer_position(const Window& window);
Json query_is_maximized(const Window& window);
Json query_is_minimized(const Window& window);
Json query_is_fullscreen(const Window& window);
Json query_is_focused(const Window& window);
Json query_is_decorated(const Window& window);
Json query_is_resizable(const Window& window);
// Whether the window can be maximized: one the toolkit lets change size, of
// a kind that is maximized, which the window manager, where it says, lets be.
Json query_is_maximizable(const Window& window);
Json query_is_closable(const Window& window);
Json query_is_visible(const Window& window);
Json query_is_enabled(const Window& window);
Json query_is_always_on_top(const Window& window);
Json query_theme(const Window& window);
Json query_webview_size(const Window& window);
Json query_webview_position(const Window& window);

}  // namespace dorvi::runtime
