// A second reading of a page address, written by hand and independent of
// GLib's URI parser, to judge what the access policy lets through: only the
// shell's own pages and https pages of the panel host or of the service
// domain's subdomains may call commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fuzz {

#ifndef FUZZ_PANEL_HOST
#define FUZZ_PANEL_HOST "panel.dorvi.io"
#endif
#ifndef FUZZ_SERVICE_DOMAIN
#define FUZZ_SERVICE_DOMAIN "dorvi.io"
#endif

inline constexpr std::string_view panel_host = FUZZ_PANEL_HOST;
inline constexpr std::string_view service_suffix = "." FUZZ_SERVICE_DOMAIN;

struct SplitUrl {
  std::string scheme;    // lower case
  std::string userinfo;  // before the last "@"; empty when there is none
  std::string host;      // lower case, %XX decoded
  std::string port;      // as written; empty when absent
};

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A browser decodes %XX in a host before it compares anything.
inline std::string decoded_lower_host(std::string_view raw) {
  std::string host;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 && hex_value(raw[i + 2]) >= 0) {
      host.push_back(lower(static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]))));
      i += 2;
    } else {
      host.push_back(lower(raw[i]));
    }
  }
  return host;
}

// scheme ":" "//" [userinfo "@"] host [":" port], up to "/", "?" or "#"
// (or a backslash, for the web's own schemes); the userinfo ends at the
// last "@".
// Nothing when there is no scheme or no authority.
inline std::optional<SplitUrl> split_url(std::string_view url) {
  std::size_t colon = 0;
  while (colon < url.size() && url[colon] != ':') ++colon;
  if (colon == 0 || colon == url.size()) return std::nullopt;
  SplitUrl out;
  for (char c : url.substr(0, colon)) out.scheme.push_back(lower(c));
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  // As in a browser, a backslash ends the authority of the web's own schemes.
  const bool web_scheme = out.scheme == "http" || out.scheme == "https" || out.scheme == "ws" || out.scheme == "wss" ||
                       out.scheme == "ftp" || out.scheme == "file";
  std::size_t end = 0;
  while (end < rest.size() && rest[end] != '/' && rest[end] != '?' && rest[end] != '#' &&
         !(web_scheme && rest[end] == '\\'))
    ++end;
  std::string_view authority = rest.substr(0, end);
  for (std::size_t i = authority.size(); i > 0; --i) {
    if (authority[i - 1] == '@') {
      out.userinfo = std::string(authority.substr(0, i - 1));
      authority.remove_prefix(i);
      break;
    }
  }
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    std::size_t close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return std::nullopt;
      out.port = std::string(host.substr(close + 2));
    }
    host = host.substr(0, close + 1);
  } else {
    for (std::size_t i = host.size(); i > 0; --i) {
      if (host[i - 1] == ':') {
        out.port = std::string(host.substr(i));
        host = host.substr(0, i - 1);
        break;
      }
    }
  }
  out.host = decoded_lower_host(host);
  return out;
}

// Absent, empty, or the number 443 in decimal digits.
inline bool is_https_default_port(std::string_view port) {
  unsigned long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) return false;
  }
  return port.empty() || value == 443;
}

inline bool is_trusted_remote_host(std::string_view host) {
  if (host == panel_host) return true;
  if (host.size() <= service_suffix.size()) return false;
  if (host.substr(host.size() - service_suffix.size()) != service_suffix) return false;
  // The label just before the service domain holds something.
  return host[host.size() - service_suffix.size() - 1] != '.';
}

inline bool is_trusted_remote(std::string_view url) {
  auto split = split_url(url);
  return split && split->scheme == "https" && is_https_default_port(split->port) &&
         is_trusted_remote_host(split->host);
}

// dorvi://localhost/… with no user, password or port. An empty user and
// password ("dorvi://:@localhost/") are no user or password: a browser
// drops them.
inline bool is_own_page(std::string_view url) {
  auto split = split_url(url);
  return split && split->scheme == "dorvi" && (split->userinfo.empty() || split->userinfo == ":") &&
         split->port.empty() && split->host == "localhost";
}

}  // namespace fuzz
