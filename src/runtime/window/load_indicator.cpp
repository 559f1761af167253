/*
 * Follows the view's load signals and drives a progress bar laid over the page. A started load
 * arms a one-shot timer, and the bar appears only if the view is still loading when it fires; a
 * finished load cancels the timer and hides the bar. The view and the bar may go before this
 * object, so both pointers become null when that happens and are tested before use.
 */
#include "runtime/window/load_indicator.h"

namespace dorvi::runtime {

LoadIndicator::LoadIndicator(GtkOverlay* overlay, WebKitWebView* view) : view_(view), bar_(gtk_progress_bar_new()) {
  gtk_widget_set_valign(bar_, GTK_ALIGN_START);
  gtk_widget_set_halign(bar_, GTK_ALIGN_FILL);
  gtk_widget_set_can_focus(bar_, FALSE);
  // Keeps a gtk_widget_show_all on the window from revealing the bar before a load is slow.
  gtk_widget_set_no_show_all(bar_, TRUE);
  gtk_overlay_add_overlay(overlay, bar_);
  // Clicks go through to the page under it.
  gtk_overlay_set_overlay_pass_through(overlay, bar_, TRUE);
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  g_signal_connect(view_, "load-changed", G_CALLBACK(handle_load_changed), this);
  g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(handle_progress), this);
  g_signal_connect(bar_, "destroy", G_CALLBACK(handle_destroy), this);
}

LoadIndicator::~LoadIndicator() {
  if (delay_) g_source_remove(delay_);
  if (bar_) g_signal_handlers_disconnect_by_data(bar_, this);
  // The view can outlive this object, so the handlers and the weak pointer, which hold addresses
  // inside it, must go first.
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
}

// Only the main frame's loads come here. A failed load ends with FINISHED
// too, and so does the window's own page shown in its place.
void LoadIndicator::handle_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* indicator = static_cast<LoadIndicator*>(self);
  if (event == WEBKIT_LOAD_FINISHED) {
    indicator->stop();
    return;
  }
  // A start while the timer runs keeps the first deadline: starts at 0 and 300 ms still show the
  // bar at 500 ms.
  if (event != WEBKIT_LOAD_STARTED || indicator->delay_) return;
  auto delay = static_cast<guint>(load_indicator_delay.count());
  indicator->delay_ = g_timeout_add(delay, handle_delay_over, indicator);
}

void LoadIndicator::handle_progress(GObject*, GParamSpec*, gpointer self) {
  auto* indicator = static_cast<LoadIndicator*>(self);
  if (!indicator->bar_ || !indicator->view_) return;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(indicator->bar_),
                                webkit_web_view_get_estimated_load_progress(indicator->view_));
}

gboolean LoadIndicator::handle_delay_over(gpointer self) {
  auto* indicator = static_cast<LoadIndicator*>(self);
  // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten here; otherwise stop()
  // would later remove a source that no longer exists.
  indicator->delay_ = 0;
  if (!indicator->bar_ || !indicator->view_ || !webkit_web_view_is_loading(indicator->view_)) return G_SOURCE_REMOVE;
  handle_progress(nullptr, nullptr, indicator);
  gtk_widget_show(indicator->bar_);
  return G_SOURCE_REMOVE;
}

void LoadIndicator::stop() {
  if (delay_) g_source_remove(delay_);
  delay_ = 0;
  if (bar_) gtk_widget_hide(bar_);
}

void LoadIndicator::handle_destroy(GtkWidget*, gpointer self) {
  auto* indicator = static_cast<LoadIndicator*>(self);
  // Runs while bar_ is still set, so that the pending timer is dropped and the bar hidden before
  // the pointer is cleared.
  indicator->stop();
  indicator->bar_ = nullptr;
}

}  // namespace dorvi::runtime
