#include "runtime/window/recovery.h"

#include <chrono>

#include "runtime/log_text.h"
#include "runtime/window/load_failure.h"
#include "runtime/window/tls_errors_text.h"

namespace dorvi::runtime {
namespace {

// Connection changes come in bursts (an address, then routes): one retry
// for the lot, once they have settled.
constexpr guint network_settle_ms = 500;

std::string host_of(const char* uri) {
  UriPtr parsed(uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr);
  const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
  return host ? host : "";
}

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "ended on request";
  }
  return "ended for an unknown reason";
}

// GTK takes the direction from its own catalogue of the user's language.
PageDirection page_direction() {
  return gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL ? PageDirection::right_to_left
                                                                : PageDirection::left_to_right;
}

}  // namespace

EngineEnd engine_end_of(WebKitWebProcessTerminationReason reason) {
  return reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? EngineEnd::over_memory_limit : EngineEnd::crashed;
}

Recovery::Recovery(WebKitWebView* view, std::string home, BuiltinPageTexts texts)
    : view_(retain(view)), home_(std::move(home)), texts_(std::move(texts)), direction_(page_direction()) {
  g_signal_connect(view, "load-failed", G_CALLBACK(handle_load_failed), this);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(handle_tls_failed), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(handle_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(handle_terminated), this);
}

Recovery::~Recovery() {
  cancel_retry();
  if (network_) g_signal_handlers_disconnect_by_data(network_.get(), this);
  g_signal_handlers_disconnect_by_data(view_.get(), this);
}

// The page replaces the failed document, under no address of any site: the
// command API it gets like every document is refused there, and its Retry
// is an ordinary navigation, so what loads gets its scripts as on any load.
void Recovery::show(BuiltinPage page) {
  std::string html = render_builtin_page(page, texts_, direction_);
  std::string content_uri = page.retry_url;
  pending_ = std::move(page);
  webkit_web_view_load_alternate_html(view_.get(), html.c_str(), content_uri.c_str(), nullptr);
}

gboolean Recovery::handle_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
  auto* recovery = static_cast<Recovery*>(self);
  auto failure = classify_load_failure(error);
  if (!failure) return FALSE;
  if (*failure == LoadFailure::not_secure) {
    g_warning("refused the connection to %s: %s", loggable_host(uri ? uri : "").c_str(),
              loggable(error->message).c_str());
    recovery->show_not_secure(uri);
    return TRUE;
  }
  recovery->show({BuiltinPageKind::unreachable, *failure, host_of(uri), recovery->retry_target(uri)});
  recovery->watch_network();
  auto delay = std::chrono::milliseconds(retry_delay(recovery->failed_attempts_++));
  g_warning("could not load a page of %s (%s): trying again in %lld ms", loggable_host(uri ? uri : "").c_str(),
            loggable(error->message).c_str(), static_cast<long long>(delay.count()));
  recovery->retry_in(static_cast<guint>(delay.count()));
  return TRUE;
}

gboolean Recovery::handle_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors,
                                     gpointer self) {
  g_warning("refused the certificate of %s: %s", loggable_host(uri ? uri : "").c_str(),
            tls_errors_text(errors).c_str());
  static_cast<Recovery*>(self)->show_not_secure(uri);
  return TRUE;
}

// Never bypassed: no exception is added for the certificate, and nothing is
// retried until the user asks.
void Recovery::show_not_secure(const char* uri) {
  cancel_retry();
  show({BuiltinPageKind::not_secure, LoadFailure::not_secure, host_of(uri), retry_target(uri)});
}

std::string Recovery::retry_target(const char* uri) const {
  return uri && *uri ? uri : home_;
}

void Recovery::handle_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* recovery = static_cast<Recovery*>(self);
  recovery->shown_ = std::move(recovery->pending_);
  recovery->pending_.reset();
  if (recovery->shown_) return;
  // A document of its own is on screen: the failure is over.
  recovery->failed_attempts_ = 0;
  recovery->cancel_retry();
}

// The engine left the last picture on screen and answers nothing. Load
// again what was shown, until it keeps ending.
void Recovery::handle_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* recovery = static_cast<Recovery*>(self);
  if (auto page = recovery->shown_ ? recovery->shown_ : recovery->pending_) {
    g_warning("the web process %s: starting it again for the window's own page", termination_text(reason));
    recovery->show(std::move(*page));
    return;
  }
  std::string address = recovery->retry_target(webkit_web_view_get_uri(recovery->view_.get()));
  if (recovery->crashes_.record(RecoveryClock::now())) {
    g_warning("the web process %s again: it keeps ending, so the window waits for the user to try again",
              termination_text(reason));
    // A fresh allowance for when the user asks to try again.
    recovery->crashes_.clear();
    recovery->cancel_retry();
    recovery->show({BuiltinPageKind::engine_stopped, engine_end_of(reason), "", address});
    return;
  }
  g_warning("the web process %s: starting it again to load the page of %s", termination_text(reason),
            loggable_host(address).c_str());
  webkit_web_view_load_uri(recovery->view_.get(), address.c_str());
}

void Recovery::watch_network() {
  if (network_) return;
  network_ = retain(g_network_monitor_get_default());
  g_signal_connect(network_.get(), "network-changed", G_CALLBACK(handle_network_changed), this);
}

void Recovery::handle_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  auto* recovery = static_cast<Recovery*>(self);
  if (!available || !recovery->shown_ || recovery->shown_->kind != BuiltinPageKind::unreachable) return;
  recovery->retry_in(network_settle_ms);
}

void Recovery::retry_in(guint milliseconds) {
  cancel_retry();
  retry_source_ = g_timeout_add(milliseconds, handle_retry_due, this);
}

void Recovery::cancel_retry() {
  if (retry_source_) g_source_remove(retry_source_);
  retry_source_ = 0;
}

gboolean Recovery::handle_retry_due(gpointer self) {
  auto* recovery = static_cast<Recovery*>(self);
  recovery->retry_source_ = 0;
  const auto& page = recovery->shown_ ? recovery->shown_ : recovery->pending_;
  std::string address = page ? page->retry_url : recovery->home_;
  webkit_web_view_load_uri(recovery->view_.get(), address.c_str());
  return G_SOURCE_REMOVE;
}

}  // namespace dorvi::runtime
