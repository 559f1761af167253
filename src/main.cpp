// Start-up of the shell: builds the built-in configuration, brings up the
// application and opens the main window on the panel; and the command
// table of the page's speech and update commands.

#include <glib/gi18n.h>
#include <pthread.h>

#include <clocale>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "build_settings.h"
#include "bridge_script.h"
#include "builtin_page_texts.h"
#include "builtin_config.h"
#include "os/os_error.h"
#include "runtime/app/application.h"
#include "runtime/calls/command_table.h"
#include "speech/tts_commands.h"
#include "update/delayed_exit.h"
#include "update/download.h"
#include "update/install.h"
#include "window_url.h"

namespace {

using dorvi::runtime::AppConfig;
using dorvi::runtime::Application;
using dorvi::runtime::CommandResult;
using dorvi::runtime::CommandTable;
using dorvi::runtime::Error;
using dorvi::runtime::Json;
using dorvi::runtime::Reply;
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

// The slot is registered before the main window exists, so every page call
// finds it.
DownloadSlot& download_slot(Application& app) { return *app.state().get<DownloadSlot>(); }

// The speech commands answer later, once the programs they wait for have
// run: the main loop goes on meanwhile.
void speak(std::string text, std::optional<std::string> lang, std::optional<float> rate, Reply reply) {
  dorvi::speech::tts_speak({std::move(text), std::move(lang), rate}, std::move(reply));
}

CommandResult update_begin(Application& app, std::string_view filename, std::optional<std::uint64_t> total) {
  return dorvi::update::update_begin(download_slot(app), filename, total);
}

// A view: the piece is about a megabyte, and the call holds it already.
CommandResult update_chunk(Application& app, std::string_view data) {
  auto progress = dorvi::update::update_chunk(download_slot(app), data);
  if (!progress) return Error{progress.error()};
  app.emit(update_progress_event, dorvi::update::progress_payload(*progress));
  return Json(progress->received);
}

CommandResult update_install(Application& app) {
  return dorvi::update::update_install(download_slot(app),
                                       [handle = app.handle()] { dorvi::update::start_delayed_exit(handle); });
}

// The program's own commands, each with the names of the arguments it
// reads. Each needs its permission in config/permissions/videoedit.json,
// granted in config/capabilities/main.json: start-up checks that they agree.
CommandTable program_commands() {
  using dorvi::runtime::command;
  return {
      command("tts_available", [](Reply reply) { dorvi::speech::tts_available(std::move(reply)); }),
      command("tts_speak", speak, "text", "lang", "rate"),
      command("tts_stop", [](Reply reply) { dorvi::speech::tts_stop(std::move(reply)); }),
      command("dorvi_update_begin", update_begin, "filename", "total"),
      command("dorvi_update_chunk", update_chunk, "data"),
      command("dorvi_update_install", update_install),
  };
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
  builder.commands(program_commands());
  builder.setup([](Application& app) { return set_up(app, dorvi::build::panel_url, dorvi::build::window_title); });

  AppConfig config = build_config_on_context_thread();
  auto app = builder.build(std::move(config));
  if (!app) fail("error while running dorvi desktop shell", app.error());
  (*app)->run();
}
