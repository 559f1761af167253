// The log of refused calls: which command, from which window, from which
// origin; never the call's arguments. Repeats are counted and told as one
// line a spell (RefusalSummary) on the main loop.
#pragma once

#include <glib.h>

#include <chrono>
#include <string_view>

#include "runtime/calls/call_delivery.h"
#include "runtime/calls/refusal_summary.h"

namespace dorvi::runtime {

class RefusedCalls {
 public:
  explicit RefusedCalls(std::chrono::seconds spell = std::chrono::seconds(10));
  // Tells what was counted and not yet told, as tell_counted does.
  ~RefusedCalls();
  RefusedCalls(const RefusedCalls&) = delete;
  RefusedCalls& operator=(const RefusedCalls&) = delete;

  // `page_url`, the address the call was judged by, is logged by its origin.
  void refused(std::string_view command, std::string_view window, std::string_view page_url, CallRefusal why);
  // Tells every count not told yet, closing the spells: the program ends.
  void tell_counted();

 private:
  static gboolean handle_due(gpointer self);
  void wake_when_due();

  RefusalSummary summary_;
  guint timer_ = 0;
};

}  // namespace dorvi::runtime
