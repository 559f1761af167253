/*
 * Builds pieces of text for display. The number functions take the digits that locale_digits
 * looked up, format first and swap the digits afterwards.
 */
#include "runtime/window/shown_text.h"

#include <langinfo.h>

#include <cstdarg>

#include "runtime/glib_ptr.h"

namespace dorvi::runtime {

std::string isolated(std::string_view text) {
  std::string out = "\u2068";
  out += text;
  out += "\u2069";
  return out;
}

Digits locale_digits() {
  Digits digits;
  for (int i = 0; i < 10; ++i) {
    // glibc numbers these ten items in a row, so adding i reaches digit i; where the locale gives
    // an empty string, the ASCII digit is used.
    const char* digit = nl_langinfo(static_cast<nl_item>(_NL_CTYPE_OUTDIGIT0_MB + i));
    digits[static_cast<std::size_t>(i)] = digit && *digit ? digit : std::string(1, static_cast<char>('0' + i));
  }
  return digits;
}

std::string with_digits(std::string_view text, const Digits& digits) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Bytes of a multi-byte UTF-8 character are all 0x80 or above, so none is mistaken for a
    // digit.
    if (c >= '0' && c <= '9')
      out += digits[static_cast<std::size_t>(c - '0')];
    else
      out += c;
  }
  return out;
}

std::string number_text(std::uint64_t number, const Digits& digits) {
  return with_digits(std::to_string(number), digits);
}

// GLib writes the locale's decimal separator; only the digits stay ASCII.
std::string size_text(std::uint64_t bytes, const Digits& digits) {
  return with_digits(take_string(g_format_size(bytes)), digits);
}

std::string formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  CharPtr text(g_strdup_vprintf(format, args));
  va_end(args);
  return text.get();
}

}  // namespace dorvi::runtime
