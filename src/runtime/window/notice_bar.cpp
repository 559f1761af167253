/*
 * Puts the page in an overlay with an info bar along the bottom edge that holds one notice at a
 * time. Showing a notice replaces the last one and keeps it in current_, where a click later finds
 * its callback by button index. Clicks and the timeout end in hide(), which empties current_ and
 * hands the focus back to the page if the bar had it. Once the overlay is destroyed the widget
 * pointers are null, and showing or hiding no longer touches a widget.
 */
#include "runtime/window/notice_bar.h"

#include <utility>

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

std::vector<std::string> labels_of(const std::vector<NoticeButton>& buttons) {
  std::vector<std::string> labels;
  for (const auto& button : buttons) labels.push_back(button.label);
  return labels;
}

}  // namespace

NoticeBar::NoticeBar(GtkWidget* page)
    : overlay_(gtk_overlay_new()), page_(page), bar_(gtk_info_bar_new()), label_(gtk_label_new(nullptr)) {
  gtk_container_add(GTK_CONTAINER(overlay_), page);
  // An ellipsized label can shrink, so a long text does not force the window wider, and both its
  // ends stay readable.
  gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_xalign(GTK_LABEL(label_), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), label_);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar_), TRUE);
  gtk_widget_set_valign(bar_, GTK_ALIGN_END);
  gtk_widget_set_halign(bar_, GTK_ALIGN_FILL);
  gtk_widget_set_no_show_all(bar_, TRUE);
  // The bar is skipped by gtk_widget_show_all, and its children with it, so the label has to be
  // shown by itself.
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

void NoticeBar::show(Notice notice) {
  // The timer of an earlier notice would otherwise hide this one too soon.
  stop_timer();
  if (!bar_) return;
  gtk_label_set_text(GTK_LABEL(label_), notice.text.c_str());
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), message_type(notice.kind));
  set_buttons(notice.buttons);
  // Read before the notice is moved away below. Progress and failures get no timer and stay until
  // replaced, hidden or answered.
  bool goes_by_itself = notice.kind == NoticeKind::done;
  current_ = std::move(notice);
  gtk_widget_show(bar_);
  if (goes_by_itself) timer_ = g_timeout_add_seconds(done_notice_seconds, handle_timeout, this);
}

// Buttons are made again only when they change: progress rewrites the
// notice many times a second, and a button made anew under the pointer
// would lose the click on it.
void NoticeBar::set_buttons(const std::vector<NoticeButton>& buttons) {
  auto labels = labels_of(buttons);
  // Equal labels keep their widgets, yet a click still runs the new notice's callback, because a
  // button carries only its index into current_.
  if (labels == button_labels_) return;
  for (GtkWidget* button : buttons_) gtk_widget_destroy(button);
  buttons_.clear();
  // The response id is the button's index, so it is never negative and cannot clash with GTK's own
  // ids such as GTK_RESPONSE_CLOSE, which are.
  for (std::size_t i = 0; i < labels.size(); ++i)
    buttons_.push_back(gtk_info_bar_add_button(GTK_INFO_BAR(bar_), labels[i].c_str(), static_cast<gint>(i)));
  button_labels_ = std::move(labels);
}

void NoticeBar::hide() {
  stop_timer();
  current_ = Notice{};
  if (!bar_) return;
  // Asked before hiding, because GTK takes the focus away from a widget it hides.
  bool had_focus = holds_focus();
  gtk_widget_hide(bar_);
  if (had_focus) gtk_widget_grab_focus(page_);
}

bool NoticeBar::holds_focus() const {
  GtkWidget* top = gtk_widget_get_toplevel(bar_);
  GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
  return focus && (focus == bar_ || gtk_widget_is_ancestor(focus, bar_));
}

void NoticeBar::stop_timer() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
}

// Whatever was clicked, the keys belong to the page again afterwards: its
// reload and zoom keys, and its own.
void NoticeBar::handle_response(GtkInfoBar*, gint response, gpointer self) {
  auto* notice = static_cast<NoticeBar*>(self);
  std::function<void()> then;
  // The range check comes first because GTK's negative ids would index outside the buttons. The
  // callback is moved out here since hide() resets current_.
  if (response >= 0 && static_cast<std::size_t>(response) < notice->current_.buttons.size())
    then = std::move(notice->current_.buttons[static_cast<std::size_t>(response)].press);
  else if (response == GTK_RESPONSE_CLOSE)
    then = std::move(notice->current_.closed);
  notice->hide();
  if (notice->page_) gtk_widget_grab_focus(notice->page_);
  // Runs last, so a notice the callback shows is not hidden again by this handler.
  if (then) then();
}

gboolean NoticeBar::handle_timeout(gpointer self) {
  auto* notice = static_cast<NoticeBar*>(self);
  // The source ends with this call, so hide() must not find its id and remove it a second time.
  notice->timer_ = 0;
  notice->hide();
  return G_SOURCE_REMOVE;
}

// The window took the widgets with it; what is left only stops its timer.
void NoticeBar::handle_destroy(GtkWidget*, gpointer self) {
  auto* notice = static_cast<NoticeBar*>(self);
  notice->stop_timer();
  notice->overlay_ = nullptr;
  notice->page_ = nullptr;
  notice->bar_ = nullptr;
  notice->label_ = nullptr;
  // The buttons were children of the bar and go with it; their pointers must not be kept.
  notice->buttons_.clear();
}

}  // namespace dorvi::runtime
