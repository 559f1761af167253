// URL patterns in the constructor-string form of the URL Pattern standard
// ("https://*.example.com"), for the parts the access policy uses: literal
// text and the "*" wildcard in each component.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.h"

namespace dorvi::runtime {

// The components of a parsed web address, normalised as a browser would
// report them: scheme and host in lower case, a default port left out.
// Path, query and fragment stay percent-encoded; a "%" there that starts
// no escape, which WebKit keeps as it is, reads as "%25".
struct UrlParts {
  std::string scheme;
  std::string username;
  std::string password;
  std::string host;
  std::string port;
  std::string path;
  std::string query;
  std::string fragment;
};

// Parses an absolute URL; nothing when it is not one.
std::optional<UrlParts> parse_url(std::string_view url);

class UrlPattern {
 public:
  // An absent or empty path, or "/", becomes "*"; so do an absent query and
  // fragment. A port left out matches only the scheme's default port.
  static Result<UrlPattern> compile(std::string_view constructor_string);

  bool matches(std::string_view url) const;
  bool matches(const UrlParts& url) const;
  const std::string& source() const { return source_; }

 private:
  std::string source_;
  UrlParts components_;  // each one a pattern
};

}  // namespace dorvi::runtime
