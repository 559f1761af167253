// Secrets and one-time keys from the system's random source.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace dorvi::runtime {

// `bytes` random bytes as lower-case hex; nothing when the source fails.
std::optional<std::string> random_hex(std::size_t bytes);

}  // namespace dorvi::runtime
