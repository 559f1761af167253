#include "update/delayed_exit.h"

#include <glib.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <thread>

#include "runtime/callback_data.h"

namespace dorvi::update {
namespace {

// Long enough for the page to receive the install answer before the
// window goes away.
constexpr long delay_nanoseconds = 900'000'000;
constexpr guint delay_milliseconds = 900;

void sleep_through_delay() {
  timespec remaining{0, delay_nanoseconds};
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void end_application(const runtime::AppHandle& app) {
  if (!app.request_exit(0)) runtime::AppHandle::exit_now(0);
}

gboolean end_application_now(gpointer app) {
  end_application(*static_cast<runtime::AppHandle*>(app));
  return G_SOURCE_REMOVE;
}

}  // namespace

void start_delayed_exit(runtime::AppHandle app) {
  try {
    std::thread([app] {
      sleep_through_delay();
      end_application(app);
    }).detach();
  } catch (const std::system_error&) {
    // Out of threads: the installer is already running, so the shell must
    // still make way for it; the main loop's timer can do the waiting.
    runtime::timeout_add_owned(G_PRIORITY_DEFAULT, delay_milliseconds, end_application_now,
                               std::make_unique<runtime::AppHandle>(app));
  }
}

}  // namespace dorvi::update
