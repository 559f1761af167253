#pragma once

namespace dorvi::runtime {

// Version of this web-view application layer, reported to pages.
inline constexpr char runtime_version[] = "1.0.0";

}  // namespace dorvi::runtime
