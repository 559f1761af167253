// The desktop bridge page script, compiled in with the service domain of
// the build filled in.
#pragma once

namespace dorvi {

extern const char bridge_script[];

}  // namespace dorvi
