// Which downloads of a window may ask where to save. A page can start
// downloads by itself (a frame of another site, dozens at once), but the
// save dialog is the user's: one at a time, and once one has answered, the
// next only after the user pressed a key or a mouse button on the page.
// WebKit does not say whether a download came from a gesture; a press that
// only the user can make stands in for it. The first download of a window
// may ask without one, so a page that exports as it opens still can.
#pragma once

namespace dorvi::runtime {

class SaveDialogGate {
 public:
  // Whether a download starting now may show its save dialog. One that may
  // holds the gate until done_asking(); others are to be refused meanwhile.
  bool admit();
  // The admitted download's dialog answered, or it ended without one.
  void done_asking();
  // The user pressed a key or a mouse button on the page.
  void user_input();

 private:
  bool asking_ = false;
  bool input_since_last_ = true;
};

}  // namespace dorvi::runtime
