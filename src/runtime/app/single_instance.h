// One running instance of the program per desktop session. The first start
// claims the program's identifier as its name on the session bus; a later
// start finds the name taken, asks the running instance to show itself and
// ends, having started nothing. Without a session bus, or when the bus will
// not give us the name, every start runs on its own.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "runtime/glib_ptr.h"

namespace dorvi::runtime {

class SingleInstance {
 public:
  // Called in the running instance when a later start asks to be shown,
  // with that start's activation token (empty when it had none).
  using ShowRequest = std::function<void(const std::string& token)>;

  // Claims `identifier` on the session bus for this process.
  SingleInstance(const std::string& identifier, ShowRequest show);
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // When another process holds the name, asks it to show itself, passing
  // `token` on, and returns true: this process should then end.
  bool hand_over(const std::string& token) const;

 private:
  static void handle_show(GSimpleAction*, GVariant* token, gpointer self);

  ShowRequest show_;
  ObjectPtr<GApplication> claim_;  // empty when running on our own
};

// The token with which the desktop started this process, for the window
// manager to let the window that answers take the focus. Read before the
// toolkit starts: it takes the variables away.
std::string startup_activation_token();

}  // namespace dorvi::runtime
