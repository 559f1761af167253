// Downloads of one window: each asks where to save in the desktop's save
// dialog (a portal where there is one), starting in the user's Downloads
// folder with the suggested name, and the notice shows it running (with a
// Cancel), saved (with Open and Show in Folder) or failed. Nothing is
// written before the user chose a file; a cancelled dialog cancels the
// download. One dialog asks at a time: a download the gate turns away is
// cancelled as it starts, unseen. A link where the user chose to save is
// replaced, never written through. A download the user stops leaves no
// file behind, and closing the window while one runs asks first.
#pragma once

#include <webkit2/webkit2.h>

#include <list>
#include <memory>
#include <string>

#include "runtime/glib_ptr.h"
#include "runtime/window/download_dialog_gate.h"
#include "runtime/window/download_notice.h"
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
    std::uint64_t id;
    ObjectPtr<WebKitDownload> download;
    ObjectPtr<GtkFileChooserNative> chooser;
    std::string name;
    std::string path;                     // the file the user chose; empty until then
    bool intermediate_was_there = false;  // WebKit's file beside it, not ours then
    std::uint64_t shown_step = 0;
    bool dismissed = false;
    bool stopped = false;  // by the user
    bool failed = false;
    bool asking = true;  // holds the gate until its dialog answers
  };

  static void handle_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean handle_user_input(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean handle_decide_destination(WebKitDownload*, gchar* suggested, gpointer entry);
  static void handle_chooser_response(GtkNativeDialog*, gint response, gpointer entry);
  static void handle_received_data(WebKitDownload*, guint64, gpointer entry);
  static void handle_failed(WebKitDownload*, GError* error, gpointer entry);
  static void handle_finished(WebKitDownload*, gpointer entry);
  static gboolean handle_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void handle_question_response(GtkDialog*, gint response, gpointer self);

  void show(Entry& entry, DownloadStage stage, std::string text);
  NoticeButton button_for(const Entry& entry, DownloadAction action);
  Entry* find(std::uint64_t id);
  std::size_t running() const;
  void stop(Entry& entry);
  void refuse(Entry& entry, const std::string& reason);
  void done_asking(Entry& entry);
  void ask_before_closing();
  void drop_question();
  void close_when_done();
  void release(Entry* entry);

  WebKitWebContext* context_;  // outlives every window
  WebKitWebView* view_;        // weak: cleared when the view goes
  GtkWindow* parent_;          // weak: cleared when the window goes
  std::shared_ptr<NoticeBar> notice_;
  std::list<Entry> entries_;
  SaveDialogGate gate_;
  std::uint64_t next_id_ = 1;
  GtkWidget* question_ = nullptr;  // weak: the close question while it is up
  bool closing_ = false;           // the user chose to stop and close
};

}  // namespace dorvi::runtime
