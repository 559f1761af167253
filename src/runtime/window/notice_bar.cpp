#include "runtime/window/notice_bar.h"

namespace dorvi::runtime {
namespace {

constexpr guint done_notice_seconds = 8;

GtkMessageType message_type(NoticeKind kind) {
  switch (kind) {
    case NoticeKind::failure:
      return GTK_MESSAGE_ERROR;
    case NoticeKind::done:
    case NoticeKind::progress:
      break;
  }
  return GTK_MESSAGE_INFO;
}

}  // namespace

NoticeBar::NoticeBar(GtkWidget* page)
    : overlay_(gtk_overlay_new()), bar_(gtk_info_bar_new()), label_(gtk_label_new(nullptr)) {
  gtk_container_add(GTK_CONTAINER(overlay_), page);
  gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_xalign(GTK_LABEL(label_), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), label_);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar_), TRUE);
  gtk_widget_set_valign(bar_, GTK_ALIGN_END);
  gtk_widget_set_halign(bar_, GTK_ALIGN_FILL);
  gtk_widget_set_no_show_all(bar_, TRUE);
  gtk_widget_show(label_);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), bar_);
  g_signal_connect(bar_, "response", G_CALLBACK(handle_response), this);
  g_signal_connect(overlay_, "destroy", G_CALLBACK(handle_destroy), this);
}

NoticeBar::~NoticeBar() {
  stop_timer();
  if (overlay_) g_signal_handlers_disconnect_by_data(overlay_, this);
  if (bar_) g_signal_handlers_disconnect_by_data(bar_, this);
}

void NoticeBar::show(const std::string& text, NoticeKind kind) {
  stop_timer();
  if (!bar_) return;
  gtk_label_set_text(GTK_LABEL(label_), text.c_str());
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), message_type(kind));
  gtk_widget_show(bar_);
  if (kind == NoticeKind::done) timer_ = g_timeout_add_seconds(done_notice_seconds, handle_timeout, this);
}

void NoticeBar::hide() {
  stop_timer();
  if (bar_) gtk_widget_hide(bar_);
}

void NoticeBar::stop_timer() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
}

void NoticeBar::handle_response(GtkInfoBar*, gint, gpointer self) { static_cast<NoticeBar*>(self)->hide(); }

gboolean NoticeBar::handle_timeout(gpointer self) {
  auto* notice = static_cast<NoticeBar*>(self);
  notice->timer_ = 0;
  notice->hide();
  return G_SOURCE_REMOVE;
}

// The window took the widgets with it; what is left only stops its timer.
void NoticeBar::handle_destroy(GtkWidget*, gpointer self) {
  auto* notice = static_cast<NoticeBar*>(self);
  notice->stop_timer();
  notice->overlay_ = nullptr;
  notice->bar_ = nullptr;
  notice->label_ = nullptr;
}

}  // namespace dorvi::runtime
