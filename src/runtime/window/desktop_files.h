// Hands a saved file to the desktop: its default program, or its folder in
// the file manager with the file picked out. Both run in the background;
// a failure is told on the notice, when it still exists.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "runtime/window/notice_bar.h"

namespace dorvi::runtime {

// The desktop's default program for the file's type (or the OpenURI
// portal in a sandbox), started with the launch context of `window`.
void open_file(GtkWindow* window, const std::string& path, std::weak_ptr<NoticeBar> notice);

// The file manager's org.freedesktop.FileManager1 ShowItems over the
// session bus; without one, the folder's default handler.
void show_in_folder(GtkWindow* window, const std::string& path, std::weak_ptr<NoticeBar> notice);

}  // namespace dorvi::runtime
