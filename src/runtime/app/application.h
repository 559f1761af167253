// The application: the toolkit connection, the event loop, shared state and
// the windows. Built once by ApplicationBuilder; run() ends the process. One
// instance runs per desktop session: a second start shows the first one's
// window and ends.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/app/app_config.h"
#include "runtime/calls/call.h"
#include "runtime/calls/call_upload.h"
#include "runtime/calls/command_table.h"
#include "runtime/calls/events.h"
#include "runtime/calls/refused_calls.h"
#include "runtime/glib_ptr.h"
#include "runtime/result.h"
#include "runtime/app/state_registry.h"
#include "runtime/window/window.h"

namespace dorvi::runtime {

class Application;
struct ExitChannel;
class SingleInstance;

// Returns an error message to abort start-up.
using SetupStep = std::function<std::optional<std::string>(Application&)>;

// A copyable handle through which any thread may end the application.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<ExitChannel> channel) : channel_(std::move(channel)) {}

  // Asks the event loop to end with `status`; false once the loop is gone.
  bool request_exit(int status) const;
  // For when the request cannot be delivered: flushes output and ends the
  // process here and now.
  [[noreturn]] static void exit_now(int status);

 private:
  std::shared_ptr<ExitChannel> channel_;
};

class Application {
 public:
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the event loop on the calling (main) thread. The setup step runs
  // once when the loop is ready; the process exits with the loop's status.
  // When an instance already runs, it is asked to show its window instead,
  // and this one exits with status 0, having loaded nothing.
  [[noreturn]] void run();

  const AppConfig& config() const { return config_; }
  StateRegistry& state() { return state_; }
  AppHandle handle() const { return AppHandle(exit_channel_); }

  Result<Window*> create_window(const WindowSettings& settings);
  Window* window(std::string_view label) const;
  std::vector<std::string> window_labels() const;

  // Application-wide event: every web view that listens, and every native
  // listener, receives the payload.
  void emit(const std::string& event, const Json& payload);
  // The same for the web view labelled `target` alone.
  void emit_to(const std::string& target, const std::string& event, const Json& payload);
  EventListeners& events() { return events_; }

 private:
  friend class ApplicationBuilder;
  Application(AppConfig config, SetupStep setup, CommandHandler handler, std::string call_secret);
  static void handle_activate(GApplication*, gpointer self);
  void present(const std::string& token);
  void deliver_message(Window& window, std::string_view message, Responder::Sink reply);
  void deliver_upload(WebKitWebView* view, std::string_view message, Responder::Sink reply);
  Window* window_of(WebKitWebView* view) const;
  void forget_window(Window& window);
  void send_event(const Window& window, const std::string& event, const Json& payload) const;

  AppConfig config_;
  SetupStep setup_;
  CommandHandler handler_;
  std::string call_secret_;
  std::vector<std::string> page_scripts_;
  EventListeners events_;
  RefusedCalls refused_calls_;
  StagedCalls staged_;
  bool set_up_ = false;
  StateRegistry state_;
  ObjectPtr<GtkApplication> gtk_app_;
  ObjectPtr<WebKitWebContext> web_context_;
  std::vector<std::unique_ptr<Window>> windows_;
  std::shared_ptr<ExitChannel> exit_channel_;
  std::string activation_token_;
  std::unique_ptr<SingleInstance> instance_;
  // Whether web processes can be confined, found out on a thread while the
  // toolkit registers the application and draws the first window.
  std::future<std::optional<std::string>> sandbox_obstacle_;
};

class ApplicationBuilder {
 public:
  // The program's own commands. Building fails when they and the
  // configuration's permissions disagree (command_coverage.h).
  ApplicationBuilder& commands(CommandTable table);
  // Runs once, on the main thread, when the event loop is ready.
  ApplicationBuilder& setup(SetupStep step);
  // Connects to the window system and creates the event loop.
  Result<std::unique_ptr<Application>> build(AppConfig config);

 private:
  SetupStep setup_;
  CommandTable commands_;
};

}  // namespace dorvi::runtime
