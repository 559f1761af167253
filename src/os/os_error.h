// Text of a failed system call as commands report it to the page.
#pragma once

#include <string>

namespace dorvi::os {

// The system's description of `number`, then " (os error N)".
std::string os_error_text(int number);

}  // namespace dorvi::os
