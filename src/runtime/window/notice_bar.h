// A one-line notice over the bottom of the page (a download's progress, a
// link that could not be opened), so the user sees what the window did
// without a dialog in the way.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace dorvi::runtime {

enum class NoticeKind { progress, done, failure };

class NoticeBar {
 public:
  // Puts `page` into an overlay that also holds the (hidden) notice; add
  // widget() to the window in place of the page.
  explicit NoticeBar(GtkWidget* page);
  ~NoticeBar();
  NoticeBar(const NoticeBar&) = delete;
  NoticeBar& operator=(const NoticeBar&) = delete;

  GtkWidget* widget() const { return overlay_; }
  // Replaces what the notice says. A finished notice goes by itself after a
  // while; progress and failures stay until replaced or closed.
  void show(const std::string& text, NoticeKind kind);
  void hide();

 private:
  static void handle_response(GtkInfoBar*, gint response, gpointer self);
  static gboolean handle_timeout(gpointer self);
  static void handle_destroy(GtkWidget*, gpointer self);
  void stop_timer();

  GtkWidget* overlay_;   // owned by the toolkit once added to the window
  GtkWidget* bar_;       // owned by overlay_
  GtkWidget* label_;     // owned by bar_
  guint timer_ = 0;
};

}  // namespace dorvi::runtime
