/*
 * Copies text into a log-ready string one character at a time; the address functions take the
 * parts they keep from parse_url and pass them through the same filter.
 */
#include "runtime/log_text.h"

#include <glib.h>

#include "runtime/calls/url_pattern.h"

namespace dorvi::runtime {
namespace {

bool is_control(gunichar c) { return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029; }

}  // namespace

std::string loggable(std::string_view text, std::size_t limit) {
  std::string shown;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    gunichar c = g_utf8_get_char_validated(at, end - at);
    // GLib answers -1 for invalid bytes and -2 for an incomplete character. Either way one byte is
    // skipped, and decoding resumes at the next.
    bool valid = c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2);
    std::size_t length = valid ? static_cast<std::size_t>(g_utf8_next_char(at) - at) : 1;
    std::string_view piece = valid && !is_control(c) ? std::string_view(at, length) : std::string_view("?");
    // Checked before appending, so no character is split. The mark comes on top of the limit: 64
    // may give 67 bytes.
    if (shown.size() + piece.size() > limit) return shown + "…";
    shown += piece;
    at += length;
  }
  return shown;
}

std::string loggable_origin(std::string_view url) {
  if (url.empty()) return "(no address)";
  auto parts = parse_url(url);
  if (!parts) return "(not an address)";
  std::string origin = parts->scheme + ":";
  if (!parts->host.empty()) origin += "//" + parts->host;
  if (!parts->port.empty()) origin += ":" + parts->port;
  return loggable(origin);
}

std::string loggable_host(std::string_view url) {
  auto parts = parse_url(url);
  return parts && !parts->host.empty() ? loggable(parts->host) : "(no host)";
}

}  // namespace dorvi::runtime
