#include "os/child_run.h"

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <memory>
#include <utility>

#include "runtime/callback_data.h"

namespace dorvi::os {
namespace {

// One child being waited for; owned by its child watch, which always fires
// once the child is reaped, killed or not, and frees it after.
struct RunningChild {
  pid_t pid;
  guint time_limit_source = 0;
  bool over_time = false;
  ChildDone done;
};

gboolean kill_over_time(gpointer data) {
  auto* child = static_cast<RunningChild*>(data);
  child->time_limit_source = 0;
  child->over_time = true;
  // The child leads a group of its own, so this takes whatever it started
  // too. GLib may have reaped the child a moment ago, but a group id stays
  // taken while any member lives, so the signal still reaches nothing else.
  kill(-child->pid, SIGKILL);
  return G_SOURCE_REMOVE;
}

void report_end(GPid pid, gint wait_status, gpointer data) {
  auto* child = static_cast<RunningChild*>(data);
  g_spawn_close_pid(pid);
  if (child->time_limit_source != 0) g_source_remove(child->time_limit_source);
  child->time_limit_source = 0;
  ChildEnd end{.over_time = child->over_time, .exit_code = std::nullopt};
  if (!end.over_time && WIFEXITED(wait_status)) end.exit_code = WEXITSTATUS(wait_status);
  ChildDone done = std::move(child->done);
  done(end);
}

struct StartFailure {
  std::string error;
  ChildDone done;
};

gboolean report_start_failure(gpointer data) {
  auto* failure = static_cast<StartFailure*>(data);
  failure->done(runtime::Error{failure->error});
  return G_SOURCE_REMOVE;
}

}  // namespace

void run_child(const ChildSpec& spec, std::chrono::milliseconds time_limit, ChildDone done) {
  ChildSpec leading = spec;
  leading.own_process_group = true;
  auto started = spawn_child(leading);
  if (!started) {
    runtime::idle_add_owned(G_PRIORITY_DEFAULT_IDLE, report_start_failure,
                            std::make_unique<StartFailure>(StartFailure{started.error(), std::move(done)}));
    return;
  }
  auto child = std::make_unique<RunningChild>(RunningChild{.pid = *started, .done = std::move(done)});
  child->time_limit_source =
      g_timeout_add(static_cast<guint>(time_limit.count()), kill_over_time, child.get());
  GPid pid = child->pid;
  runtime::child_watch_add_owned(pid, report_end, std::move(child));
}

}  // namespace dorvi::os
