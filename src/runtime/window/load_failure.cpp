/*
 * Maps a GError to the failure told to the user, first by its domain and then, for GIO and WebKit
 * network errors, by its code.
 */
#include "runtime/window/load_failure.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace dorvi::runtime {
namespace {

// The caller has to filter out cancellation first, since here it would fall to the default and
// count as a network failure.
LoadFailure classify_io_error(int code) {
  switch (code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
      return LoadFailure::refused;
    case G_IO_ERROR_TIMED_OUT:
      return LoadFailure::timed_out;
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
      return LoadFailure::unreachable;
    case G_IO_ERROR_CONNECTION_CLOSED:  // also G_IO_ERROR_BROKEN_PIPE
    case G_IO_ERROR_NOT_CONNECTED:
    case G_IO_ERROR_PARTIAL_INPUT:
      return LoadFailure::reset;
    default:
      return LoadFailure::network;
  }
}

}  // namespace

std::optional<LoadFailure> classify_load_failure(const GError* error) {
  if (!error) return std::nullopt;
  if (error->domain == G_RESOLVER_ERROR) return LoadFailure::name_not_resolved;
  if (error->domain == G_TLS_ERROR) return LoadFailure::not_secure;
  if (error->domain == G_IO_ERROR) {
    if (error->code == G_IO_ERROR_CANCELLED) return std::nullopt;
    return classify_io_error(error->code);
  }
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    if (error->code == WEBKIT_NETWORK_ERROR_FAILED || error->code == WEBKIT_NETWORK_ERROR_TRANSPORT)
      return LoadFailure::network;
    // A cancelled load, an unknown protocol or a missing file ends here and yields nothing.
    return std::nullopt;
  }
  // libsoup's own failures (a broken response, too many redirects) tend to
  // pass like a network fault: worth another try.
  if (error->domain == SOUP_SESSION_ERROR) return LoadFailure::network;
  // Errors of any other domain, WebKit's policy errors among them, yield nothing as well.
  return std::nullopt;
}

}  // namespace dorvi::runtime
