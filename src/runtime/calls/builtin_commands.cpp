/*
 * Answers page calls to the runtime's own operations. run_builtin_command finds the command name
 * in a static table of function pointers, runs the function and hands its result to the call's
 * responder; the operations themselves only return a value or an Error. Event operations read and
 * check their arguments before they touch the Application, so a refused call changes nothing.
 * Window queries share one template that finds the window first.
 */
#include "runtime/calls/builtin_commands.h"

#include <map>
#include <string>

#include "runtime/app/application.h"
#include "runtime/calls/call_args.h"
#include "runtime/calls/events.h"
#include "runtime/app/version.h"
#include "runtime/window/window_queries.h"

namespace dorvi::runtime {
namespace {

using Operation = CommandResult (*)(Application&, Call&);

CommandResult app_version(Application& app, Call&) { return Json(app.config().identity.version); }
CommandResult app_name(Application& app, Call&) { return Json(app.config().identity.product_name); }
CommandResult app_identifier(Application& app, Call&) { return Json(app.config().identity.identifier); }
// Taken from runtime_version and not, like the three above, from the application's configuration.
CommandResult app_framework_version(Application&, Call&) { return Json(runtime_version); }
// Running from a build tree or a plain install, the shell is no bundle.
CommandResult app_bundle_kind(Application&, Call&) { return Json(); }
CommandResult app_supports_multiple_windows(Application&, Call&) { return Json(true); }

// Reads `event` and holds it to the permitted characters. A missing or non-string argument skips
// that check, since there is no name to look at, and required_string's own error is returned
// unchanged.
Result<std::string> event_name(const Call& call) {
  auto name = required_string(call, "event");
  if (name && !is_valid_event_name(*name))
    return Error{"invalid args `event` for command `" + call.command +
                 "`: event names may hold only letters, digits, '-', '/', ':' and '_'"};
  return name;
}

Result<std::int64_t> listener_id(const Call& call, const char* key) {
  auto id = optional_unsigned(call, key);
  // Two layers: the outer result fails on a wrong type or a byte body, while the inner optional is
  // empty when the key is absent or null, which is an error for a listener id.
  if (!id) return Error{id.error()};
  std::string prefix = "invalid args `" + std::string(key) + "` for command `" + call.command + "`: ";
  if (!*id) return Error{prefix + "command " + call.command + " missing required key " + key};
  // Ids are kept signed. 9223372036854775808, one above INT64_MAX, passes optional_unsigned but
  // would turn negative in the cast below.
  if (**id > static_cast<std::uint64_t>(INT64_MAX)) return Error{prefix + "listener id out of range"};
  return static_cast<std::int64_t>(**id);
}

// The page chooses the id: it sends it as `handler` and gets the same number back. The listener is
// registered under the calling web view's label, so unlistening takes the same web view, event
// name and id.
CommandResult event_listen(Application& app, Call& call) {
  auto name = event_name(call);
  if (!name) return Error{name.error()};
  auto id = listener_id(call, "handler");
  if (!id) return Error{id.error()};
  app.events().listen_page(call.webview_label, *name, *id);
  return Json(*id);
}

CommandResult event_unlisten(Application& app, Call& call) {
  auto name = event_name(call);
  if (!name) return Error{name.error()};
  auto id = listener_id(call, "eventId");
  if (!id) return Error{id.error()};
  // Whatever this call finds, the page is answered with null.
  app.events().unlisten_page(call.webview_label, *name, *id);
  return Json();
}

CommandResult event_emit(Application& app, Call& call) {
  auto name = event_name(call);
  if (!name) return Error{name.error()};
  auto payload = optional_value(call, "payload");
  if (!payload) return Error{payload.error()};
  // A payload the page left out arrives here as JSON null, so an event can be emitted by name
  // alone.
  app.emit(*name, *payload);
  return Json();
}

// Arguments are read in the order target, event, payload, and the page sees the first failure. The
// target is only required to be a string here; what it refers to is left to emit_to.
CommandResult event_emit_to(Application& app, Call& call) {
  auto target = required_string(call, "target");
  if (!target) return Error{target.error()};
  auto name = event_name(call);
  if (!name) return Error{name.error()};
  auto payload = optional_value(call, "payload");
  if (!payload) return Error{payload.error()};
  app.emit_to(*target, *name, *payload);
  return Json();
}

// Window queries answer for the window named by `label`, or the caller's.
template <Json (*Query)(const Window&)>
CommandResult window_query(Application& app, Call& call) {
  // Query is a template argument, so each instantiation is a plain function of the Operation type
  // and fits the table.
  auto label = optional_string(call, "label");
  if (!label) return Error{label.error()};
  const Window* window = app.window(label->value_or(call.window_label));
  // A Window with no GTK window behind it is reported like an unknown label, so a query runs only
  // when gtk_window() is non-null.
  if (!window || !window->gtk_window()) return Error{"window not found"};
  return Query(*window);
}

CommandResult window_all(Application& app, Call&) {
  // Starting from an array and not a default Json makes the answer [] when there are no windows,
  // where a default one would stay null. The table also uses this function for web views, as they
  // carry their window's label.
  Json labels = Json::array();
  for (const auto& label : app.window_labels()) labels.push_back(label);
  return labels;
}

// Built on first use and shared by dispatch and name listing, so an entry added here becomes both
// callable and listed.
const std::map<std::string, Operation, std::less<>>& operations() {
  static const std::map<std::string, Operation, std::less<>> table = {
      {"app.version", app_version},
      {"app.name", app_name},
      {"app.identifier", app_identifier},
      {"app.framework_version", app_framework_version},
      {"app.bundle_kind", app_bundle_kind},
      {"app.supports_multiple_windows", app_supports_multiple_windows},
      {"event.listen", event_listen},
      {"event.unlisten", event_unlisten},
      {"event.emit", event_emit},
      {"event.emit_to", event_emit_to},
      {"window.all_windows", window_all},
      {"window.title", window_query<query_title>},
      {"window.scale_factor", window_query<query_scale_factor>},
      {"window.inner_size", window_query<query_inner_size>},
      {"window.outer_size", window_query<query_outer_size>},
      {"window.inner_position", window_query<query_inner_position>},
      {"window.outer_position", window_query<query_outer_position>},
      {"window.is_maximized", window_query<query_is_maximized>},
      {"window.is_minimized", window_query<query_is_minimized>},
      {"window.is_fullscreen", window_query<query_is_fullscreen>},
      {"window.is_focused", window_query<query_is_focused>},
      {"window.is_decorated", window_query<query_is_decorated>},
      {"window.is_resizable", window_query<query_is_resizable>},
      {"window.is_maximizable", window_query<query_is_maximizable>},
      {"window.is_closable", window_query<query_is_closable>},
      {"window.is_visible", window_query<query_is_visible>},
      {"window.is_enabled", window_query<query_is_enabled>},
      {"window.is_always_on_top", window_query<query_is_always_on_top>},
      {"window.theme", window_query<query_theme>},
      {"webview.all_webviews", window_all},
      {"webview.webview_size", window_query<query_webview_size>},
      {"webview.webview_position", window_query<query_webview_position>},
  };
  return table;
}

}  // namespace

bool run_builtin_command(Application& app, Call& call) {
  auto found = operations().find(call.command);
  // The responder is left untouched for an unknown name, so the caller can still try another
  // handler or answer the call itself.
  if (found == operations().end()) return false;
  call.responder.respond(found->second(app, call));
  return true;
}

// Names come out in the map's sorted order, "app.bundle_kind" first.
std::vector<std::string> builtin_command_names() {
  std::vector<std::string> names;
  for (const auto& [name, operation] : operations()) names.push_back(name);
  return names;
}

}  // namespace dorvi::runtime
