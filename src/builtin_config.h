// The configuration compiled into the shell; its definition is generated at
// build time from config/ and the front-end folder.
#pragma once

#include "runtime/app/app_config.h"

namespace dorvi {

runtime::AppConfig builtin_config();

}  // namespace dorvi
