/*
 * Writes a set of certificate flags as a phrase for the log: flags in the table are named first
 * and cleared from `left`, then the bits still set are given as numbers.
 */
#include "runtime/window/tls_errors_text.h"

#include <utility>

namespace dorvi::runtime {

std::string tls_errors_text(GTlsCertificateFlags errors) {
  static constexpr std::pair<unsigned, const char*> names[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "unknown-ca"},       {G_TLS_CERTIFICATE_BAD_IDENTITY, "bad-identity"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "not-activated"}, {G_TLS_CERTIFICATE_EXPIRED, "expired"},
      {G_TLS_CERTIFICATE_REVOKED, "revoked"},             {G_TLS_CERTIFICATE_INSECURE, "insecure"},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, "generic-error"},
  };
  std::string text;
  auto add = [&text](const std::string& name) { text += (text.empty() ? "" : ", ") + name; };
  unsigned left = errors;
  for (const auto& [flag, name] : names) {
    if (!(left & flag)) continue;
    add(name);
    left &= ~flag;
  }
  // For 136 the table has named 8 as expired, and this loop adds "flag 128"; clearing the bit ends
  // it.
  for (unsigned bit = 1; left; bit <<= 1) {
    if (!(left & bit)) continue;
    add("flag " + std::to_string(bit));
    left &= ~bit;
  }
  return text.empty() ? "no error named" : text;
}

}  // namespace dorvi::runtime
