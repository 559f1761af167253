// What was wrong with a refused certificate, as the log says it.
#pragma once

#include <gio/gio.h>

#include <string>

namespace dorvi::runtime {

// The flags in GIO's order, by short names joined with ", " ("unknown-ca,
// expired"); a flag GIO adds later is named by its number.
std::string tls_errors_text(GTlsCertificateFlags errors);

}  // namespace dorvi::runtime
