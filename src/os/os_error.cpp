#include "os/os_error.h"

#include <cstring>

namespace dorvi::os {

std::string os_error_text(int number) {
  char buffer[256];
  // The GNU variant returns either buffer or a static string.
  const char* description = strerror_r(number, buffer, sizeof buffer);
  return std::string(description) + " (os error " + std::to_string(number) + ")";
}

}  // namespace dorvi::os
