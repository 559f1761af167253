// The web engine context that every window of the application shares.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "runtime/app/app_config.h"
#include "runtime/glib_ptr.h"

namespace dorvi::runtime {

// Browsing data persists under the user's XDG data and cache folders, in a
// folder named after the identifier, rather than in WebKit's defaults, some
// of which all WebKitGTK programs share. Its web processes are confined
// unless `sandbox_obstacle` says why they cannot be.
ObjectPtr<WebKitWebContext> create_web_context(const AppConfig& config,
                                               const std::optional<std::string>& sandbox_obstacle);

}  // namespace dorvi::runtime
