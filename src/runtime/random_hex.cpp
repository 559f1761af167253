/*
 * Fills a buffer from getrandom, then writes two digits for each byte, high half first: 0x3f
 * becomes "3f".
 */
#include "runtime/random_hex.h"

#include <sys/random.h>

#include <cerrno>
#include <vector>

namespace dorvi::runtime {

std::optional<std::string> random_hex(std::size_t bytes) {
  std::vector<unsigned char> drawn(bytes);
  std::size_t filled = 0;
  while (filled < drawn.size()) {
    ssize_t got = getrandom(drawn.data() + filled, drawn.size() - filled, 0);
    // EINTR only means a signal came first, so the loop asks again; another error drops what was
    // drawn so far.
    if (got < 0 && errno != EINTR) return std::nullopt;
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * drawn.size());
  for (unsigned char b : drawn) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

}  // namespace dorvi::runtime
