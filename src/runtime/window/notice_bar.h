// A one-line notice over the bottom of the page (a download's progress, a
// link that could not be opened), so the user sees what the window did
// without a dialog in the way. It may offer buttons; after any click on
// it the keyboard goes back to the page.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace dorvi::runtime {

enum class NoticeKind { progress, done, failure };

struct NoticeButton {
  std::string label;  // with a mnemonic
  std::function<void()> press;
};

struct Notice {
  std::string text;
  NoticeKind kind = NoticeKind::progress;
  std::vector<NoticeButton> buttons;
  // The user closed the notice (its close button or Escape).
  std::function<void()> closed;
};

class NoticeBar {
 public:
  // Puts `page` into an overlay that also holds the (hidden) notice; add
  // widget() to the window in place of the page.
  explicit NoticeBar(GtkWidget* page);
  ~NoticeBar();
  NoticeBar(const NoticeBar&) = delete;
  NoticeBar& operator=(const NoticeBar&) = delete;

  GtkWidget* widget() const { return overlay_; }
  // Replaces what the notice says and offers. A finished notice goes by
  // itself after a while; progress and failures stay until replaced or
  // closed. A button pressed hides the notice before it acts.
  void show(Notice notice);
  void show(const std::string& text, NoticeKind kind) { show(Notice{text, kind, {}, {}}); }
  void hide();

 private:
  static void handle_response(GtkInfoBar*, gint response, gpointer self);
  static gboolean handle_timeout(gpointer self);
  static void handle_destroy(GtkWidget*, gpointer self);
  void stop_timer();
  void set_buttons(const std::vector<NoticeButton>& buttons);
  bool holds_focus() const;

  GtkWidget* overlay_;                      // owned by the toolkit once added to the window
  GtkWidget* page_;                         // owned by overlay_
  GtkWidget* bar_;                          // owned by overlay_
  GtkWidget* label_;                        // owned by bar_
  std::vector<GtkWidget*> buttons_;         // owned by bar_
  std::vector<std::string> button_labels_;  // what buttons_ say
  Notice current_;
  guint timer_ = 0;
};

}  // namespace dorvi::runtime
