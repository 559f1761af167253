// A thin progress bar over the top of the page while a main-frame load
// takes long, so a slow server or an unreachable host does not look like a
// blank window that does nothing. A fast load shows nothing at all.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>

namespace dorvi::runtime {

// Loads shorter than this never show the bar: it would only flicker.
inline constexpr std::chrono::milliseconds load_indicator_delay{500};

class LoadIndicator {
 public:
  // Adds the (hidden) bar to `overlay`, which holds `view`.
  LoadIndicator(GtkOverlay* overlay, WebKitWebView* view);
  ~LoadIndicator();
  LoadIndicator(const LoadIndicator&) = delete;
  LoadIndicator& operator=(const LoadIndicator&) = delete;

 private:
  static void handle_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void handle_progress(GObject*, GParamSpec*, gpointer self);
  static gboolean handle_delay_over(gpointer self);
  static void handle_destroy(GtkWidget*, gpointer self);
  void stop();

  WebKitWebView* view_;  // weak: cleared when the view goes
  GtkWidget* bar_;       // owned by the overlay
  guint delay_ = 0;
};

}  // namespace dorvi::runtime
