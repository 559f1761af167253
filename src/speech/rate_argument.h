// The speaking rate the page asks for, as spd-say's -r value.
#pragma once

#include <string>

namespace dorvi::speech {

// 1.0 is normal speed; rates are held to 0.1..2.0 and spread over -100..100
// around "0". Worked in 32-bit float, so that 1.755 gives "76".
std::string rate_argument(float rate);

}  // namespace dorvi::speech
