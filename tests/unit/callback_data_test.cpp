/*
 * Checks when data handed to GLib callbacks is freed: with its signal handler, with its main loop
 * source, or by the callback that takes it back. Counted adds to its Tally on destruction, so a
 * leak shows as 0 freed and a double free would raise the count past 1. The tests step the default
 * main context by hand.
 */
#include "runtime/callback_data.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "runtime/glib_ptr.h"

namespace dorvi::runtime {
namespace {

// Counts what the callbacks saw and how many copies were freed.
struct Tally {
  int calls = 0;
  int freed = 0;
};

// The Tally must outlive this object, because the destructor writes to it.
struct Counted {
  explicit Counted(Tally& tally) : tally(&tally) {}
  ~Counted() { ++tally->freed; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  Tally* tally;
};

std::pair<int, int> calls_and_frees(const Tally& tally) { return {tally.calls, tally.freed}; }

void run_pending() {
  // FALSE means no waiting: the loop ends once nothing is ready. With an idle source that keeps
  // itself alive it would never end.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

void count_cancel(GCancellable*, gpointer data) { ++static_cast<Counted*>(data)->tally->calls; }

gboolean count_once(gpointer data) {
  ++static_cast<Counted*>(data)->tally->calls;
  return G_SOURCE_REMOVE;
}

gboolean count_always(gpointer data) {
  ++static_cast<Counted*>(data)->tally->calls;
  return G_SOURCE_CONTINUE;
}

TEST(ConnectOwned, DataLivesAsLongAsTheHandler) {
  Tally disconnected;
  auto cancellable = adopt(g_cancellable_new());
  gulong id = connect_owned(cancellable.get(), "cancelled", G_CALLBACK(count_cancel),
                            std::make_unique<Counted>(disconnected));
  g_cancellable_cancel(cancellable.get());
  EXPECT_EQ(calls_and_frees(disconnected), std::pair(1, 0));
  g_signal_handler_disconnect(cancellable.get(), id);
  EXPECT_EQ(disconnected.freed, 1);

  Tally finalized;
  auto other = adopt(g_cancellable_new());
  connect_owned(other.get(), "cancelled", G_CALLBACK(count_cancel), std::make_unique<Counted>(finalized));
  // Drops the last reference; finalizing the object disconnects its handlers, which must free the
  // data though the signal never fired.
  other.reset();
  EXPECT_EQ(calls_and_frees(finalized), std::pair(0, 1));
}

TEST(SourceOwned, DataIsFreedOnceTheSourceIsGone) {
  Tally ran;
  idle_add_owned(G_PRIORITY_DEFAULT, count_once, std::make_unique<Counted>(ran));
  EXPECT_EQ(ran.freed, 0);
  run_pending();
  EXPECT_EQ(calls_and_frees(ran), std::pair(1, 1));

  Tally removed;
  guint id = timeout_add_owned(G_PRIORITY_DEFAULT, 60'000, count_always, std::make_unique<Counted>(removed));
  // The timeout is a minute away, so it does not fire here, and removing the source is what frees
  // the data.
  run_pending();
  g_source_remove(id);
  EXPECT_EQ(calls_and_frees(removed), std::pair(0, 1));

  Tally repeating;
  guint again = idle_add_owned(G_PRIORITY_DEFAULT, count_always, std::make_unique<Counted>(repeating));
  // Two single steps instead of run_pending, as this source is always ready.
  g_main_context_iteration(nullptr, FALSE);
  g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(repeating.freed, 0);
  g_source_remove(again);
  EXPECT_EQ(calls_and_frees(repeating), std::pair(2, 1));
}

TEST(CallbackOwned, TheCallbackTakesTheDataBack) {
  Tally tally;
  // Ownership now rests in a bare pointer, so nothing is freed until take_from_callback wraps it
  // again.
  gpointer passed = release_to_callback(std::make_unique<Counted>(tally));
  EXPECT_EQ(tally.freed, 0);
  {
    auto taken = take_from_callback<Counted>(passed);
    EXPECT_EQ(taken->tally, &tally);
  }
  EXPECT_EQ(tally.freed, 1);
}

}  // namespace
}  // namespace dorvi::runtime
