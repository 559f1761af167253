// Downloads of one window: each asks where to save in the desktop's save
// dialog (a portal where there is one), starting in the user's Downloads
// folder with the suggested name, and the notice shows it running, saved or
// failed. Nothing is written before the user chose a file; a cancelled
// dialog cancels the download.
#pragma once

#include <webkit2/webkit2.h>

#include <list>
#include <memory>
#include <string>

#include "runtime/glib_ptr.h"
#include "runtime/window/notice_bar.h"

namespace dorvi::runtime {

class Downloads {
 public:
  Downloads(WebKitWebContext* context, WebKitWebView* view, GtkWindow* parent, std::shared_ptr<NoticeBar> notice);
  // Cancels what is still running: no one is left to see it end.
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

 private:
  struct Entry {
    Downloads* owner;
    ObjectPtr<WebKitDownload> download;
    ObjectPtr<GtkFileChooserNative> chooser;
    std::string name;
    std::uint64_t shown_step = 0;
    bool failed = false;
  };

  static void handle_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean handle_decide_destination(WebKitDownload*, gchar* suggested, gpointer entry);
  static void handle_chooser_response(GtkNativeDialog*, gint response, gpointer entry);
  static void handle_received_data(WebKitDownload*, guint64, gpointer entry);
  static void handle_failed(WebKitDownload*, GError* error, gpointer entry);
  static void handle_finished(WebKitDownload*, gpointer entry);
  void release(Entry* entry);

  WebKitWebContext* context_;  // outlives every window
  WebKitWebView* view_;        // weak: cleared when the view goes
  GtkWindow* parent_;          // weak: cleared when the window goes
  std::shared_ptr<NoticeBar> notice_;
  std::list<Entry> entries_;
};

}  // namespace dorvi::runtime
