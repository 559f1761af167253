// Decoding the named arguments of a call, with the error texts the page
// sees: "invalid args `key` for command `name`: reason".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/calls/call.h"

namespace dorvi::runtime {

Result<std::string> required_string(const Call& call, std::string_view key);
// The same, without a copy: valid while `call` is. For large arguments.
Result<std::string_view> required_string_view(const Call& call, std::string_view key);
Result<std::optional<std::string>> optional_string(const Call& call, std::string_view key);
Result<std::optional<float>> optional_float(const Call& call, std::string_view key);
Result<std::optional<std::uint64_t>> optional_unsigned(const Call& call, std::string_view key);
// Any JSON value; absent is null.
Result<Json> optional_value(const Call& call, std::string_view key);

}  // namespace dorvi::runtime
