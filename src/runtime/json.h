// The JSON value type of page calls, results and event payloads. Members
// keep the order in which they were added.
#pragma once

#include <nlohmann/json.hpp>

#include "runtime/result.h"

namespace dorvi::runtime {

using Json = nlohmann::ordered_json;

// What a command answers: a value for the page's promise to resolve with,
// or an error string for it to reject with.
using CommandResult = Result<Json>;

}  // namespace dorvi::runtime
