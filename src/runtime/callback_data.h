// Data that a signal handler or a main-loop callback receives, owned by the
// connection, source or call it was handed to, and freed with it.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace dorvi::runtime {

// GLib's destroy notify for data handed over from a std::unique_ptr<T>.
template <class T>
void delete_owned(gpointer data) {
  delete static_cast<T*>(data);
}

// Connects `callback` with `data` as its user data, which is freed when
// the handler is disconnected or the instance goes.
template <class T>
gulong connect_owned(gpointer instance, const char* signal, GCallback callback, std::unique_ptr<T> data) {
  return g_signal_connect_data(
      instance, signal, callback, data.release(), [](gpointer owned, GClosure*) { delete_owned<T>(owned); },
      GConnectFlags{});
}

// Runs `callback` from the main loop with `data`, which is freed once the
// source is removed.
template <class T>
guint idle_add_owned(int priority, GSourceFunc callback, std::unique_ptr<T> data) {
  return g_idle_add_full(priority, callback, data.release(), delete_owned<T>);
}

template <class T>
guint timeout_add_owned(int priority, guint milliseconds, GSourceFunc callback, std::unique_ptr<T> data) {
  return g_timeout_add_full(priority, milliseconds, callback, data.release(), delete_owned<T>);
}

// Calls `callback` once the child has ended, with `data`, which is freed
// after.
template <class T>
guint child_watch_add_owned(GPid pid, GChildWatchFunc callback, std::unique_ptr<T> data) {
  return g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, callback, data.release(), delete_owned<T>);
}

// For a call that always calls back once and has no destroy notify (an
// asynchronous operation's GAsyncReadyCallback): the data goes with the
// call, and the callback takes it back.
template <class T>
gpointer release_to_callback(std::unique_ptr<T> data) {
  return data.release();
}

template <class T>
std::unique_ptr<T> take_from_callback(gpointer data) {
  return std::unique_ptr<T>(static_cast<T*>(data));
}

}  // namespace dorvi::runtime
