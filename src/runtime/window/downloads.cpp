#include "runtime/window/downloads.h"

#include "runtime/window/download_text.h"

namespace dorvi::runtime {
namespace {

bool is_folder(const char* path) { return path && g_file_test(path, G_FILE_TEST_IS_DIR); }

// The user's Downloads folder as the desktop names it, else ~/Downloads,
// else home.
std::string downloads_folder() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (is_folder(special)) return special;
  CharPtr fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
  return is_folder(fallback.get()) ? fallback.get() : g_get_home_dir();
}

std::string destination_path(WebKitDownload* download) {
  const char* destination = webkit_download_get_destination(download);
  if (!destination) return "";
  if (g_str_has_prefix(destination, "file:")) {
    CharPtr path(g_filename_from_uri(destination, nullptr, nullptr));
    if (path) return path.get();
  }
  return destination;
}

std::uint64_t expected_size(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  return response ? webkit_uri_response_get_content_length(response) : 0;
}

}  // namespace

Downloads::Downloads(WebKitWebContext* context, WebKitWebView* view, GtkWindow* parent,
                     std::shared_ptr<NoticeBar> notice)
    : context_(context), view_(view), parent_(parent), notice_(std::move(notice)) {
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  g_object_add_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
  g_signal_connect(context_, "download-started", G_CALLBACK(handle_started), this);
}

Downloads::~Downloads() {
  g_signal_handlers_disconnect_by_data(context_, this);
  if (view_) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  if (parent_) g_object_remove_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
  for (auto& entry : entries_) {
    g_signal_handlers_disconnect_by_data(entry.download.get(), &entry);
    if (entry.chooser) gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(entry.chooser.get()));
    webkit_download_cancel(entry.download.get());
  }
}

// The context serves every window: each takes only its own view's downloads.
void Downloads::handle_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto* downloads = static_cast<Downloads*>(self);
  if (!downloads->view_ || webkit_download_get_web_view(download) != downloads->view_) return;
  Entry& entry = downloads->entries_.emplace_back(Entry{downloads, retain(download), nullptr, "download"});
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
  entry->chooser = adopt(gtk_file_chooser_native_new("Save download", entry->owner->parent_,
                                                     GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"));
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
  if (!path) {
    webkit_download_cancel(entry->download.get());
    return;
  }
  entry->name = take_string(g_path_get_basename(path.get()));
  // The dialog has asked before replacing a file.
  webkit_download_set_allow_overwrite(entry->download.get(), TRUE);
  webkit_download_set_destination(entry->download.get(), path.get());
  entry->owner->notice_->show(download_progress_text(entry->name, 0, expected_size(entry->download.get())),
                              NoticeKind::progress);
}

void Downloads::handle_received_data(WebKitDownload* download, guint64, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  std::uint64_t received = webkit_download_get_received_data_length(download);
  std::uint64_t total = expected_size(download);
  std::uint64_t step = progress_step(received, total);
  if (step == entry->shown_step) return;
  entry->shown_step = step;
  entry->owner->notice_->show(download_progress_text(entry->name, received, total), NoticeKind::progress);
}

void Downloads::handle_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  entry->failed = true;
  // Only a dialog the user cancelled cancels a download: nothing to tell.
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
  entry->owner->notice_->show(download_failed_text(entry->name, error ? error->message : "unknown error"),
                              NoticeKind::failure);
}

// WebKit sends this after a failure too; either way the entry is done.
void Downloads::handle_finished(WebKitDownload* download, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  if (!entry->failed) entry->owner->notice_->show(download_done_text(destination_path(download)), NoticeKind::done);
  entry->owner->release(entry);
}

void Downloads::release(Entry* entry) {
  g_signal_handlers_disconnect_by_data(entry->download.get(), entry);
  if (entry->chooser) gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(entry->chooser.get()));
  entries_.remove_if([entry](const Entry& held) { return &held == entry; });
}

}  // namespace dorvi::runtime
