// The hosts the product was built for (its build_settings.h), so that the
// tests judge the configuration that was compiled in, whichever it is.
#pragma once

#include <string>

#include "build_settings.h"

namespace test_hosts {

inline const std::string panel_host = dorvi::build::panel_host;
inline const std::string service_domain = dorvi::build::service_domain;

// "https://" + panel host + path.
inline std::string panel(const std::string& path = "/") { return "https://" + panel_host + path; }

// <scheme>://<host> + path, for any host built on the service domain.
inline std::string on(const std::string& scheme, const std::string& host, const std::string& path = "/") {
  return scheme + "://" + host + path;
}

}  // namespace test_hosts
