#include "runtime/window/downloads.h"

#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "runtime/log_text.h"
#include "runtime/window/desktop_files.h"
#include "runtime/window/download_target.h"
#include "runtime/window/download_text.h"

namespace dorvi::runtime {
namespace {

bool is_folder(const char* path) { return path && g_file_test(path, G_FILE_TEST_IS_DIR); }

bool is_file(const std::string& path) {
  return g_file_test(path.c_str(), G_FILE_TEST_EXISTS) && !g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

// The user's Downloads folder as the desktop names it, else ~/Downloads,
// else home.
std::string downloads_folder() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (is_folder(special)) return special;
  CharPtr fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
  return is_folder(fallback.get()) ? fallback.get() : g_get_home_dir();
}

std::uint64_t expected_size(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  return response ? webkit_uri_response_get_content_length(response) : 0;
}

std::string source_host(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return loggable_host(uri ? uri : "");
}

// WebKit writes into the intermediate file and, from the start, holds the
// chosen file empty; it removes both when its cancel completes. One that
// cannot complete (the program ends with the window) leaves them: the
// chosen file goes, and the other unless it was there before, not ours.
void remove_if_file(const std::string& path) {
  if (is_file(path) && g_unlink(path.c_str()) != 0)
    g_warning("could not remove what a stopped download wrote: %s", g_strerror(errno));
}

}  // namespace

Downloads::Downloads(WebKitWebContext* context, WebKitWebView* view, GtkWindow* parent,
                     std::shared_ptr<NoticeBar> notice)
    : context_(context), view_(view), parent_(parent), notice_(std::move(notice)) {
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  g_object_add_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
  g_signal_connect(context_, "download-started", G_CALLBACK(handle_started), this);
  g_signal_connect(parent_, "delete-event", G_CALLBACK(handle_delete), this);
  // Ahead of the view's own handlers, which may keep the event.
  g_signal_connect(view_, "key-press-event", G_CALLBACK(handle_user_input), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(handle_user_input), this);
}

Downloads::~Downloads() {
  g_signal_handlers_disconnect_by_data(context_, this);
  drop_question();
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
  if (parent_) {
    g_signal_handlers_disconnect_by_data(parent_, this);
    g_object_remove_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
  }
  for (auto& entry : entries_) {
    g_signal_handlers_disconnect_by_data(entry.download.get(), &entry);
    if (entry.chooser) gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(entry.chooser.get()));
    webkit_download_cancel(entry.download.get());
    if (entry.path.empty()) continue;
    remove_if_file(entry.path);
    if (!entry.intermediate_was_there) remove_if_file(intermediate_path(entry.path));
  }
}

// The context serves every window: each takes only its own view's downloads.
// One the gate turns away ends here: WebKit has written nothing yet.
void Downloads::handle_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto* downloads = static_cast<Downloads*>(self);
  if (!downloads->view_ || webkit_download_get_web_view(download) != downloads->view_) return;
  if (!downloads->gate_.admit()) {
    g_debug("a download the user did not ask for was refused");
    webkit_download_cancel(download);
    return;
  }
  Entry& entry = downloads->entries_.emplace_back(
      Entry{downloads, downloads->next_id_++, retain(download), nullptr, "download", ""});
  g_signal_connect(download, "decide-destination", G_CALLBACK(handle_decide_destination), &entry);
  g_signal_connect(download, "received-data", G_CALLBACK(handle_received_data), &entry);
  g_signal_connect(download, "failed", G_CALLBACK(handle_failed), &entry);
  g_signal_connect(download, "finished", G_CALLBACK(handle_finished), &entry);
}

// Answered later: WebKit holds the transfer until a destination is set or
// the download is cancelled, so no byte reaches the disk before that.
gboolean Downloads::handle_decide_destination(WebKitDownload*, gchar* suggested, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  entry->name = proposed_file_name(suggested ? suggested : "");
  entry->chooser = adopt(gtk_file_chooser_native_new(_("Save download"), entry->owner->parent_,
                                                     GTK_FILE_CHOOSER_ACTION_SAVE, _("_Save"), _("_Cancel")));
  auto* chooser = GTK_FILE_CHOOSER(entry->chooser.get());
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, downloads_folder().c_str());
  gtk_file_chooser_set_current_name(chooser, entry->name.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(entry->chooser.get()), TRUE);
  g_signal_connect(entry->chooser.get(), "response", G_CALLBACK(handle_chooser_response), entry);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(entry->chooser.get()));
  return TRUE;
}

void Downloads::handle_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  CharPtr path(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr);
  // Gone at once: kept, it would go on watching the folder the download
  // writes into.
  gtk_native_dialog_destroy(dialog);
  entry->chooser.reset();
  entry->owner->done_asking(*entry);
  if (!path) {
    webkit_download_cancel(entry->download.get());
    return;
  }
  entry->name = take_string(g_path_get_basename(path.get()));
  if (auto reason = clear_save_target(path.get())) {
    entry->owner->refuse(*entry, *reason);
    return;
  }
  entry->path = path.get();
  entry->intermediate_was_there = g_file_test(intermediate_path(entry->path).c_str(), G_FILE_TEST_EXISTS);
  // The dialog has asked before replacing a file.
  webkit_download_set_allow_overwrite(entry->download.get(), TRUE);
  webkit_download_set_destination(entry->download.get(), path.get());
  entry->owner->show(*entry, DownloadStage::running,
                     download_progress_text(entry->name, 0, expected_size(entry->download.get())));
}

void Downloads::handle_received_data(WebKitDownload* download, guint64, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  std::uint64_t received = webkit_download_get_received_data_length(download);
  std::uint64_t total = expected_size(download);
  std::uint64_t step = progress_step(received, total);
  if (step == entry->shown_step || entry->stopped) return;
  entry->shown_step = step;
  entry->owner->show(*entry, DownloadStage::running, download_progress_text(entry->name, received, total));
}

void Downloads::handle_failed(WebKitDownload* download, GError* error, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  if (entry->failed) return;  // refused, and told already
  entry->failed = true;
  // A dialog the user cancelled, or a Cancel of the notice or the close question.
  bool cancelled =
      entry->stopped || g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  if (!cancelled)
    g_warning("a download from %s failed: %s", source_host(download).c_str(),
              loggable(error ? error->message : "unknown error").c_str());
  entry->owner->show(*entry, cancelled ? DownloadStage::cancelled : DownloadStage::failed,
                     download_failed_text(entry->name, error ? error->message : _("unknown error")));
}

// WebKit sends this after a failure too; either way the entry is done.
void Downloads::handle_finished(WebKitDownload*, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  if (!entry->failed) entry->owner->show(*entry, DownloadStage::saved, download_done_text(entry->path));
  Downloads* owner = entry->owner;
  owner->release(entry);
  owner->close_when_done();
}

void Downloads::show(Entry& entry, DownloadStage stage, std::string text) {
  auto offer = download_offer(stage, entry.dismissed);
  if (!offer) return;
  Notice notice{std::move(text), offer->kind, {}, {}};
  for (DownloadAction action : offer->actions) notice.buttons.push_back(button_for(entry, action));
  if (stage == DownloadStage::running)
    notice.closed = [this, id = entry.id] {
      if (Entry* closed = find(id)) closed->dismissed = true;
    };
  notice_->show(std::move(notice));
}

// Buttons name the download by its id: the notice may outlive the entry.
NoticeButton Downloads::button_for(const Entry& entry, DownloadAction action) {
  std::string label = download_action_label(action);
  switch (action) {
    case DownloadAction::cancel:
      return {label, [this, id = entry.id] {
                if (Entry* running = find(id)) stop(*running);
              }};
    case DownloadAction::open:
      return {label, [this, path = entry.path] { open_file(parent_, path, notice_); }};
    case DownloadAction::show_in_folder:
      return {label, [this, path = entry.path] { show_in_folder(parent_, path, notice_); }};
  }
  return {label, {}};
}

Downloads::Entry* Downloads::find(std::uint64_t id) {
  for (auto& entry : entries_)
    if (entry.id == id) return &entry;
  return nullptr;
}

std::size_t Downloads::running() const {
  std::size_t count = 0;
  for (const auto& entry : entries_) count += !entry.path.empty() && !entry.failed && !entry.stopped;
  return count;
}

// WebKit reports the cancel once its network process has stopped and
// removed what it wrote.
void Downloads::stop(Entry& entry) {
  if (entry.stopped || entry.failed) return;
  entry.stopped = true;
  webkit_download_cancel(entry.download.get());
}

// Told at once: WebKit only reports the cancel, as if the user had made it.
void Downloads::refuse(Entry& entry, const std::string& reason) {
  g_warning("refused to save a download from %s: %s", source_host(entry.download.get()).c_str(),
            loggable(reason).c_str());
  entry.failed = true;
  show(entry, DownloadStage::failed, download_failed_text(entry.name, reason));
  webkit_download_cancel(entry.download.get());
}

void Downloads::done_asking(Entry& entry) {
  if (!entry.asking) return;
  entry.asking = false;
  gate_.done_asking();
}

gboolean Downloads::handle_user_input(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<Downloads*>(self)->gate_.user_input();
  return FALSE;
}

gboolean Downloads::handle_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* downloads = static_cast<Downloads*>(self);
  if (downloads->closing_ || downloads->running() == 0) return FALSE;
  downloads->ask_before_closing();
  return TRUE;
}

// Keeping them is the default: Return or Escape on the question loses nothing.
void Downloads::ask_before_closing() {
  if (question_) {
    gtk_window_present(GTK_WINDOW(question_));
    return;
  }
  CloseQuestion text = running_downloads_question(running());
  question_ = gtk_message_dialog_new(parent_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                     GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", text.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question_), "%s", text.detail.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(question_), text.stop.c_str(), GTK_RESPONSE_ACCEPT, text.keep.c_str(),
                         GTK_RESPONSE_CANCEL, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(question_), GTK_RESPONSE_CANCEL);
  g_object_add_weak_pointer(G_OBJECT(question_), reinterpret_cast<gpointer*>(&question_));
  g_signal_connect(question_, "response", G_CALLBACK(handle_question_response), this);
  gtk_widget_show(question_);
}

void Downloads::handle_question_response(GtkDialog*, gint response, gpointer self) {
  auto* downloads = static_cast<Downloads*>(self);
  downloads->drop_question();
  if (response != GTK_RESPONSE_ACCEPT) return;
  downloads->closing_ = true;
  for (auto& entry : downloads->entries_)
    if (!entry.path.empty()) downloads->stop(entry);
  downloads->close_when_done();
}

void Downloads::drop_question() {
  if (!question_) return;
  GtkWidget* question = question_;
  g_object_remove_weak_pointer(G_OBJECT(question_), reinterpret_cast<gpointer*>(&question_));
  question_ = nullptr;
  gtk_widget_destroy(question);
}

// The window goes once every stopped download is reported, so that what
// they wrote is removed before the program may end. Downloads that all
// ended while the question was up leave nothing to ask about: the window
// closes as the user asked.
void Downloads::close_when_done() {
  if (question_ && running() == 0) {
    drop_question();
    closing_ = true;
  }
  if (!closing_ || !parent_) return;
  for (const auto& entry : entries_)
    if (entry.stopped) return;
  gtk_window_close(parent_);
}

void Downloads::release(Entry* entry) {
  done_asking(*entry);
  g_signal_handlers_disconnect_by_data(entry->download.get(), entry);
  if (entry->chooser) gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(entry->chooser.get()));
  entries_.remove_if([entry](const Entry& held) { return &held == entry; });
}

}  // namespace dorvi::runtime
