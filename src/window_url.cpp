#include "window_url.h"

#include "runtime/glib_ptr.h"

namespace dorvi {
namespace {

// Bytes a web host may not hold. ':' is missing on purpose: GUri hands back
// IPv6 literals without their brackets.
constexpr std::string_view forbidden_host_bytes{" \t\n\r#%/<>?@[\\]^|\0", 17};

}  // namespace

std::variant<runtime::WindowUrl, InvalidPanelUrl> choose_window_url(std::string_view panel_url) {
  if (!panel_url.starts_with("http")) return runtime::WindowUrl{runtime::AppPage{"index.html"}};

  std::string text(panel_url);
  runtime::ErrorPtr error;
  runtime::UriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, error.out()));
  if (!uri) return InvalidPanelUrl{error.message()};
  // Web addresses need a host ("http:" alone is not one), which GUri's
  // generic syntax would let through.
  const char* host = g_uri_get_host(uri.get());
  if (!host || !*host) return InvalidPanelUrl{"empty host"};
  if (std::string_view(host).find_first_of(forbidden_host_bytes) != std::string_view::npos)
    return InvalidPanelUrl{"invalid domain character"};
  return runtime::WindowUrl{runtime::ExternalUrl{runtime::take_string(g_uri_to_string(uri.get()))}};
}

}  // namespace dorvi
