// Start-up of the shell: builds the built-in configuration, brings up the
// application and opens the main window on the panel.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <variant>

#include "build_settings.h"
#include "builtin_config.h"
#include "runtime/application.h"
#include "window_url.h"

namespace {

using dorvi::runtime::AppConfig;
using dorvi::runtime::Application;

// Start-up failures end the process at once, with no unwinding.
[[noreturn]] void fail(const char* what, const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", what, reason.c_str());
  dorvi::runtime::AppHandle::exit_now(EXIT_FAILURE);
}

std::string os_error_text(int number) {
  return std::string(std::strerror(number)) + " (os error " + std::to_string(number) + ")";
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
  if (rc != 0) fail("unable to create thread with 8MiB stack", os_error_text(rc));
  pthread_join(thread, nullptr);
  return config;
}

std::optional<std::string> set_up(Application& app, const char* panel_url, const char* window_title) {
  auto chosen = dorvi::choose_window_url(panel_url);
  if (auto* invalid = std::get_if<dorvi::InvalidPanelUrl>(&chosen)) fail("invalid DORVI_PANEL_URL", invalid->reason);

  dorvi::runtime::WindowSettings main_window;
  main_window.label = "main";
  main_window.url = std::get<dorvi::runtime::WindowUrl>(chosen);
  main_window.title = window_title;
  main_window.inner_size = {1280, 800};
  main_window.min_inner_size = dorvi::runtime::LogicalSize{480, 360};
  main_window.maximized = true;

  auto window = app.create_window(main_window);
  if (!window) return window.error();
  return std::nullopt;
}

}  // namespace

int main() {
  dorvi::runtime::ApplicationBuilder builder;
  builder.setup([](Application& app) { return set_up(app, dorvi::build::panel_url, dorvi::build::window_title); });

  AppConfig config = build_config_on_context_thread();
  auto app = builder.build(std::move(config));
  if (!app) fail("error while running dorvi desktop shell", app.error());
  (*app)->run();
}
