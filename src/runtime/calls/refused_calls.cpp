/*
 * Cleans a refused call's command, window and origin for the log, makes a key of them, and lets
 * the summary decide whether to warn now or only count. At most one GLib timeout is pending: a
 * refusal sets it, and its handler tells the counts that are due and sets the next.
 */
#include "runtime/calls/refused_calls.h"

#include <algorithm>
#include <string>

#include "runtime/log_text.h"

namespace dorvi::runtime {
namespace {

// A page chooses the command's name: kept short.
constexpr std::size_t command_limit = 64;

void tell(const RepeatedRefusals& repeated) {
  const RefusalKey& key = repeated.key;
  g_warning("refused the call of %s from window %s at %s %llu more times", key.command.c_str(), key.window.c_str(),
            key.origin.c_str(), static_cast<unsigned long long>(repeated.count));
}

}  // namespace

RefusedCalls::RefusedCalls(std::chrono::seconds spell) : summary_(spell) {}

RefusedCalls::~RefusedCalls() {
  // The timeout holds a bare pointer to this object, so it has to go first.
  if (timer_) g_source_remove(timer_);
  tell_counted();
}

void RefusedCalls::refused(std::string_view command, std::string_view window, std::string_view page_url,
                           CallRefusal why) {
  std::string origin = loggable_origin(page_url);
  if (why == CallRefusal::past_the_api) origin += " (posted past the command API)";
  // Appended rather than `"\"" + text`, which GCC 12's -Wrestrict misreads at -O2.
  std::string quoted(1, '"');
  quoted += loggable(command, command_limit);
  quoted += '"';
  RefusalKey key{std::move(quoted), loggable(window), std::move(origin)};
  if (summary_.record(key, RefusalSummary::Clock::now()))
    g_warning("refused the call of %s from window %s at %s", key.command.c_str(), key.window.c_str(),
              key.origin.c_str());
  wake_when_due();
}

void RefusedCalls::tell_counted() {
  for (const auto& repeated : summary_.take_all()) tell(repeated);
}

void RefusedCalls::wake_when_due() {
  if (timer_) return;
  auto due = summary_.next_due();
  if (!due) return;
  // Rounded up, or the timeout could fire just before the due time: 1.2 ms left waits 2 ms. A due
  // time already past gives a negative wait, which becomes 0.
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - RefusalSummary::Clock::now());
  timer_ = g_timeout_add(static_cast<guint>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)), handle_due,
                         this);
}

gboolean RefusedCalls::handle_due(gpointer self) {
  auto* calls = static_cast<RefusedCalls*>(self);
  // This source ends on return, so its id is cleared first; otherwise wake_when_due would take it
  // for a pending timer and set none.
  calls->timer_ = 0;
  for (const auto& repeated : calls->summary_.take_due(RefusalSummary::Clock::now())) tell(repeated);
  calls->wake_when_due();
  return G_SOURCE_REMOVE;
}

}  // namespace dorvi::runtime
