// What a window does when its page cannot be shown: the web process ended,
// the address could not be reached, or its certificate did not verify. The
// window shows a page of its own and, where it can, tries again by itself.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "runtime/glib_ptr.h"
#include "runtime/window/builtin_pages.h"
#include "runtime/window/recovery_policy.h"

namespace dorvi::runtime {

// What the engine-stopped page tells of a web process that ended for
// `reason`.
EngineEnd engine_end_of(WebKitWebProcessTerminationReason reason);

class Recovery {
 public:
  // `home` is the address the window was built with: what it loads again
  // when it cannot tell what it showed. Its pages say `texts`, laid out in
  // the direction of the user's language.
  Recovery(WebKitWebView* view, std::string home, BuiltinPageTexts texts);
  ~Recovery();
  Recovery(const Recovery&) = delete;
  Recovery& operator=(const Recovery&) = delete;

 private:
  static gboolean handle_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static gboolean handle_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                    gpointer self);
  static void handle_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void handle_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void handle_network_changed(GNetworkMonitor*, gboolean available, gpointer self);
  static gboolean handle_retry_due(gpointer self);

  void show(BuiltinPage page);
  void show_not_secure(const char* uri);
  // The address that failed (or was shown), which the panel may have
  // navigated to itself; the window's own address when there is none.
  std::string retry_target(const char* uri) const;
  void watch_network();
  void retry_in(guint milliseconds);
  void cancel_retry();

  ObjectPtr<WebKitWebView> view_;
  std::string home_;
  BuiltinPageTexts texts_;
  PageDirection direction_;
  ObjectPtr<GNetworkMonitor> network_;  // watched from the first failed load on
  std::optional<BuiltinPage> pending_;  // being loaded in place of the page
  std::optional<BuiltinPage> shown_;    // on screen now
  unsigned failed_attempts_ = 0;
  guint retry_source_ = 0;
  CrashHistory crashes_;
};

}  // namespace dorvi::runtime
