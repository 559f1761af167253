#include "runtime/calls/url_pattern.h"

#include <glib.h>

#include <algorithm>
#include <optional>

#include "runtime/glib_ptr.h"

namespace dorvi::runtime {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  return lower;
}

std::string default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return "";
}

std::string text_or_empty(const char* text) { return text ? text : ""; }

// Glob match where "*" stands for any run of characters, dots included.
// Iterative with one backtrack point, so hostile input costs linear time
// for each star.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Pattern syntax beyond literals and "*" (named groups, regular
// expressions, modifiers, escapes) is refused rather than misread.
bool uses_unsupported_syntax(std::string_view component) {
  return component.find_first_of(":(){}+?\\") != std::string_view::npos;
}

// Whether a browser could report `host`, as GLib decoded it. GLib splits
// the user name off at the first "@" and decodes %XX, so "u@x@.dorvi.io" and
// "evil.example%2f.dorvi.io" would otherwise pass for subdomains; and an
// empty label ("https://.dorvi.io", "a..dorvi.io") names no server, yet "*"
// matches it. A trailing dot, the fully qualified form, stays.
bool is_browser_host(const std::string& host) {
  if (g_hostname_is_ip_address(host.c_str())) return true;
  constexpr std::string_view forbidden = "#%/:<>?@[\\]^|";
  for (unsigned char c : host)
    if (c <= ' ' || c == 0x7f || forbidden.find(static_cast<char>(c)) != std::string_view::npos) return false;
  return !host.starts_with('.') && host.find("..") == std::string::npos;
}

bool is_hex_digit(char c) { return g_ascii_isxdigit(c); }

// WebKit keeps a "%" that starts no escape ("#zoom=50%") as it is, and GLib
// refuses the whole address for it. After the authority such a "%" is data,
// so it is written as the escape it stands for, "%25"; in the authority it
// is left for GLib to refuse.
std::string escape_stray_percents(std::string_view url) {
  std::string text(url);
  auto scheme_end = text.find_first_of(":/?#");
  if (scheme_end == std::string::npos || text[scheme_end] != ':') return text;
  std::size_t data_at = scheme_end + 1;
  if (text.compare(data_at, 2, "//") == 0) data_at = text.find_first_of("/?#", data_at + 2);
  for (std::size_t at = text.find('%', data_at); at != std::string::npos; at = text.find('%', at + 1))
    if (at + 2 >= text.size() || !is_hex_digit(text[at + 1]) || !is_hex_digit(text[at + 2])) text.insert(at + 1, "25");
  return text;
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view url) {
  // GLib reads up to the first NUL: "https://a.dorvi.io\0.evil.example"
  // would pass for the part before it.
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  std::string text = escape_stray_percents(url);
  ErrorPtr error;
  UriPtr uri(g_uri_parse(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD),
                         error.out()));
  if (!uri) return std::nullopt;
  UrlParts parts;
  parts.scheme = ascii_lower(text_or_empty(g_uri_get_scheme(uri.get())));
  parts.username = text_or_empty(g_uri_get_user(uri.get()));
  parts.password = text_or_empty(g_uri_get_password(uri.get()));
  parts.host = ascii_lower(text_or_empty(g_uri_get_host(uri.get())));
  // GLib writes an international host in its ASCII form and drops a
  // trailing dot on the way: the fully qualified "é.dorvi.io." would pass
  // for "xn--9ca.dorvi.io", which an ASCII host with its dot never does.
  if (parts.host.find("xn--") != std::string::npos && !parts.host.ends_with('.')) {
    UriPtr as_written(g_uri_parse(text.c_str(),
                                  static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD |
                                                         G_URI_FLAGS_NON_DNS),
                                  nullptr));
    if (as_written && std::string_view(text_or_empty(g_uri_get_host(as_written.get()))).ends_with('.'))
      parts.host += '.';
  }
  if (!is_browser_host(parts.host)) return std::nullopt;
  // A browser ends the authority of an https address at a backslash:
  // "https://evil.example\@panel.dorvi.io" is a page of evil.example.
  if (parts.username.find('\\') != std::string::npos || parts.password.find('\\') != std::string::npos)
    return std::nullopt;
  int port = g_uri_get_port(uri.get());
  if (port >= 0) parts.port = std::to_string(port);
  if (parts.port == default_port(parts.scheme)) parts.port.clear();
  parts.path = text_or_empty(g_uri_get_path(uri.get()));
  parts.query = text_or_empty(g_uri_get_query(uri.get()));
  parts.fragment = text_or_empty(g_uri_get_fragment(uri.get()));
  return parts;
}

Result<UrlPattern> UrlPattern::compile(std::string_view constructor_string) {
  // Copied rather than assigned from a literal, which GCC 12 at -O3 warns
  // about wrongly (-Wrestrict).
  static const std::string wildcard = "*";
  auto fail = [&](const std::string& why) {
    return Error{"invalid URL pattern '" + std::string(constructor_string) + "': " + why};
  };
  auto scheme_end = constructor_string.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return fail("it needs a scheme and \"://\"");

  UrlPattern pattern;
  pattern.source_ = constructor_string;
  UrlParts& c = pattern.components_;
  c.scheme = ascii_lower(constructor_string.substr(0, scheme_end));
  std::string_view rest = constructor_string.substr(scheme_end + 3);

  auto cut = [&rest](char marker) {
    auto at = rest.find(marker);
    if (at == std::string_view::npos) return std::string();
    std::string tail(rest.substr(at + 1));
    rest = rest.substr(0, at);
    return tail.empty() ? std::string("*") : tail;
  };
  auto fragment_at = rest.find('#');
  c.fragment = fragment_at == std::string_view::npos ? "*" : cut('#');
  auto query_at = rest.find('?');
  c.query = query_at == std::string_view::npos ? "*" : cut('?');
  auto path_at = rest.find('/');
  c.path = path_at == std::string_view::npos ? "" : std::string(rest.substr(path_at));
  if (path_at != std::string_view::npos) rest = rest.substr(0, path_at);
  if (c.path.empty() || c.path == "/") c.path = wildcard;

  if (rest.find('@') != std::string_view::npos) return fail("user names and passwords are not supported");
  c.username = wildcard;
  c.password = wildcard;
  auto port_at = rest.rfind(':');
  if (port_at != std::string_view::npos) {
    c.port = rest.substr(port_at + 1);
    rest = rest.substr(0, port_at);
    if (!std::ranges::all_of(c.port, [](char ch) { return ch >= '0' && ch <= '9'; })) return fail("bad port");
  }
  c.host = ascii_lower(rest);
  if (c.host.empty()) return fail("it has no host");
  if (c.port == default_port(c.scheme)) c.port.clear();

  for (const std::string* part : {&c.scheme, &c.host, &c.path, &c.query, &c.fragment})
    if (uses_unsupported_syntax(*part)) return fail("only literal text and \"*\" are supported");
  return pattern;
}

bool UrlPattern::matches(std::string_view url) const {
  auto parts = parse_url(url);
  return parts && matches(*parts);
}

bool UrlPattern::matches(const UrlParts& url) const {
  const UrlParts& c = components_;
  return wildcard_match(c.scheme, url.scheme) && wildcard_match(c.username, url.username) &&
         wildcard_match(c.password, url.password) && wildcard_match(c.host, url.host) && c.port == url.port &&
         wildcard_match(c.path, url.path) && wildcard_match(c.query, url.query) &&
         wildcard_match(c.fragment, url.fragment);
}

}  // namespace dorvi::runtime
