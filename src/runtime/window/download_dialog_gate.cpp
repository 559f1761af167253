#include "runtime/window/download_dialog_gate.h"

namespace dorvi::runtime {

bool SaveDialogGate::admit() {
  if (asking_ || !input_since_last_) return false;
  asking_ = true;
  return true;
}

void SaveDialogGate::done_asking() {
  asking_ = false;
  input_since_last_ = false;
}

// A press while a dialog is up answers that dialog; it asks for nothing new.
void SaveDialogGate::user_input() {
  if (!asking_) input_since_last_ = true;
}

}  // namespace dorvi::runtime
