// The name and origin of the shell's own asset scheme; kept apart from the
// scheme handler so that pure code can use them without the web engine.
#pragma once

namespace dorvi::runtime {

inline constexpr char asset_scheme[] = "dorvi";
inline constexpr char asset_origin[] = "dorvi://localhost";

}  // namespace dorvi::runtime
