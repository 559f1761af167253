// The shell's own origin, dorvi://localhost, answered from the asset table.
#pragma once

#include <webkit2/webkit2.h>

#include "runtime/app/app_config.h"
#include "runtime/app/asset_scheme_name.h"

namespace dorvi::runtime {

// Address of an asset path ("index.html" or "/index.html") on that origin.
std::string asset_url(std::string_view path);

// The table and the headers must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets,
                           const SecuritySection& security);

}  // namespace dorvi::runtime
