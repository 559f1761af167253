// Start-up of the shell: builds the built-in configuration, brings up the
// application and opens the main window on the panel; and the command
// handler that serves the page's speech and update commands.

#include <glib/gi18n.h>
#include <pthread.h>

#include <clocale>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "build_settings.h"
#include "bridge_script.h"
#include "builtin_page_texts.h"
#include "builtin_config.h"
#include "os/os_error.h"
#include "runtime/app/application.h"
#include "runtime/calls/call_args.h"
#include "speech/tts_commands.h"
#include "update/delayed_exit.h"
#include "update/download.h"
#include "update/install.h"
#include "window_url.h"

namespace {

using dorvi::runtime::AppConfig;
using dorvi::runtime::Application;
using dorvi::runtime::Call;
using dorvi::runtime::CommandResult;
using dorvi::runtime::Error;
using dorvi::runtime::Json;
using dorvi::update::DownloadSlot;

constexpr char update_progress_event[] = "dorvi://update-progress";

// Start-up failures end the process at once, with no unwinding.
[[noreturn]] void fail(const char* what, const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", what, reason.c_str());
  dorvi::runtime::AppHandle::exit_now(EXIT_FAILURE);
}

// The configuration is built on a thread of its own with a generous stack:
// the generated constructor holds every page of the asset table.
AppConfig build_config_on_context_thread() {
  constexpr std::size_t stack_size = 8 * 1024 * 1024;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int rc = pthread_attr_setstacksize(&attributes, stack_size);
  AppConfig config;
  pthread_t thread;
  if (rc == 0) {
    rc = pthread_create(
        &thread, &attributes,
        [](void* out) -> void* {
          *static_cast<AppConfig*>(out) = dorvi::builtin_config();
          return nullptr;
        },
        &config);
  }
  pthread_attr_destroy(&attributes);
  if (rc != 0) fail("unable to create thread with 8MiB stack", dorvi::os::os_error_text(rc));
  pthread_join(thread, nullptr);
  return config;
}

// The speech commands answer later, once the programs they wait for have
// run: the main loop goes on meanwhile.
using Reply = dorvi::speech::Reply;

void run_tts_available(const Call&, Reply reply) { dorvi::speech::tts_available(std::move(reply)); }
void run_tts_stop(const Call&, Reply reply) { dorvi::speech::tts_stop(std::move(reply)); }

void run_tts_speak(const Call& call, Reply reply) {
  auto text = dorvi::runtime::required_string(call, "text");
  if (!text) return reply(Error{text.error()});
  auto lang = dorvi::runtime::optional_string(call, "lang");
  if (!lang) return reply(Error{lang.error()});
  auto rate = dorvi::runtime::optional_float(call, "rate");
  if (!rate) return reply(Error{rate.error()});
  dorvi::speech::tts_speak({std::move(*text), std::move(*lang), *rate}, std::move(reply));
}

// The slot is registered before the main window exists, so every page call
// finds it.
DownloadSlot& download_slot(Application& app) { return *app.state().get<DownloadSlot>(); }

CommandResult run_update_begin(Application& app, const Call& call) {
  auto filename = dorvi::runtime::required_string(call, "filename");
  if (!filename) return Error{filename.error()};
  auto total = dorvi::runtime::optional_unsigned(call, "total");
  if (!total) return Error{total.error()};
  return dorvi::update::update_begin(download_slot(app), *filename, *total);
}

CommandResult run_update_chunk(Application& app, const Call& call) {
  // A view: the piece is about a megabyte, and the call holds it already.
  auto data = dorvi::runtime::required_string_view(call, "data");
  if (!data) return Error{data.error()};
  auto progress = dorvi::update::update_chunk(download_slot(app), *data);
  if (!progress) return Error{progress.error()};
  app.emit(update_progress_event, dorvi::update::progress_payload(*progress));
  return Json(progress->received);
}

CommandResult run_update_install(Application& app, const Call&) {
  return dorvi::update::update_install(download_slot(app),
                                       [handle = app.handle()] { dorvi::update::start_delayed_exit(handle); });
}

// Serves the program's own commands, matched by their exact names.
bool handle_command(Application& app, Call& call) {
  using LaterCommand = void (*)(const Call&, Reply);
  static const std::map<std::string, LaterCommand, std::less<>> later_commands = {
      {"tts_available", run_tts_available},
      {"tts_speak", run_tts_speak},
      {"tts_stop", run_tts_stop},
  };
  if (auto later = later_commands.find(call.command); later != later_commands.end()) {
    later->second(call, dorvi::runtime::answer_later(std::move(call.responder)));
    return true;
  }
  using Command = CommandResult (*)(Application&, const Call&);
  static const std::map<std::string, Command, std::less<>> commands = {
      {"dorvi_update_begin", run_update_begin},
      {"dorvi_update_chunk", run_update_chunk},
      {"dorvi_update_install", run_update_install},
  };
  auto found = commands.find(call.command);
  if (found == commands.end()) return false;
  call.responder.respond(found->second(app, call));
  return true;
}

std::optional<std::string> set_up(Application& app, const char* panel_url, const char* window_title) {
  app.state().manage<DownloadSlot>();

  auto chosen = dorvi::choose_window_url(panel_url);
  if (auto* invalid = std::get_if<dorvi::InvalidPanelUrl>(&chosen)) fail("invalid DORVI_PANEL_URL", invalid->reason);

  dorvi::runtime::WindowSettings main_window;
  main_window.label = "main";
  main_window.url = std::get<dorvi::runtime::WindowUrl>(chosen);
  main_window.title = window_title;
  main_window.inner_size = {1280, 800};
  main_window.min_inner_size = dorvi::runtime::LogicalSize{480, 360};
  main_window.maximized = true;
  main_window.init_scripts = {dorvi::bridge_script};
  main_window.page_texts = dorvi::builtin_page_texts();

  auto window = app.create_window(main_window);
  if (!window) return window.error();
  return std::nullopt;
}

}  // namespace

// Every text the shell shows a person comes from the program's catalogue,
// in the language of the user's locale; English where none matches.
void bind_catalogue() {
  std::setlocale(LC_ALL, "");
  bindtextdomain(dorvi::build::text_domain, dorvi::build::locale_dir);
  bind_textdomain_codeset(dorvi::build::text_domain, "UTF-8");
  textdomain(dorvi::build::text_domain);
}

int main() {
  bind_catalogue();
  dorvi::runtime::ApplicationBuilder builder;
  builder.command_handler(handle_command);
  builder.setup([](Application& app) { return set_up(app, dorvi::build::panel_url, dorvi::build::window_title); });

  AppConfig config = build_config_on_context_thread();
  auto app = builder.build(std::move(config));
  if (!app) fail("error while running dorvi desktop shell", app.error());
  (*app)->run();
}
