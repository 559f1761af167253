/*
 * Starts the toolkit, runs the main loop to the end of the process and carries page messages to
 * the commands. ApplicationBuilder::build checks the commands and prepares the environment before
 * GTK connects; run() then hands over to a running instance or enters the loop, whose first
 * activation runs the setup step. Posted messages and uploads take separate ways in, but both go
 * through deliver_call with a DeliveryContext, whose callback runs the command or stages its
 * payload for a later turn. Windows, listeners and staged calls are tied together by window label.
 * That state has no lock and belongs to the main thread, while ExitChannel is locked because other
 * threads may ask for the end.
 */
#include "runtime/app/application.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <mutex>

#include "runtime/callback_data.h"
#include "runtime/calls/builtin_commands.h"
#include "runtime/calls/call_delivery.h"
#include "runtime/calls/command_coverage.h"
#include "runtime/random_hex.h"
#include "runtime/app/program_identity.h"
#include "runtime/app/engine_sandbox.h"
#include "runtime/app/renderer_choice.h"
#include "runtime/app/single_instance.h"
#include "runtime/app/upload_scheme.h"
#include "runtime/app/web_context.h"

namespace dorvi::runtime {

// Shared between the application and every AppHandle; `app` is cleared when
// the loop has ended so that late requests are refused rather than lost.
struct ExitChannel {
  // Guards both fields below: request_exit may hold it on any thread, run() and deliver_exit on
  // the main one.
  std::mutex lock;
  // Borrowed, and null until run() sets it, so a request made before run() is refused as well.
  GApplication* app = nullptr;
  // Stays empty when nobody asked for an exit; run() then keeps the loop's own status.
  std::optional<int> status;
};

namespace {

// Holds a share of the channel, so a queued request stays valid whatever happens to the handle
// that made it.
struct ExitRequest {
  std::shared_ptr<ExitChannel> channel;
  int status;
};

// Runs on the main loop. It looks at `app` again because the loop may have ended after the request
// was queued.
gboolean deliver_exit(gpointer data) {
  auto* request = static_cast<ExitRequest*>(data);
  std::lock_guard guard(request->channel->lock);
  if (request->channel->app) {
    // The first request decides: with 3 queued before 0, the process exits with 3.
    if (!request->channel->status) request->channel->status = request->status;
    g_application_quit(request->channel->app);
  }
  return G_SOURCE_REMOVE;
}

// Skips an icon whose size does not match its pixels: 32 by 32 needs exactly 4096 bytes. The cast
// comes first so that the product is computed in size_t rather than int.
void set_default_icon(const Icon& icon) {
  if (icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4 || icon.rgba.empty()) return;
  // Wraps the pixels without copying them, so they must stay in place for as long as the icon is
  // in use.
  BytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
  auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                icon.width * 4));
  gtk_window_set_default_icon(pixbuf.get());
}

// Replaces the first marker alone; a script without one comes back unchanged.
std::string with_secret(std::string script, const std::string& secret) {
  static constexpr std::string_view marker = "@DORVI_CALL_SECRET@";
  if (auto at = script.find(marker); at != std::string::npos) script.replace(at, marker.size(), secret);
  return script;
}

}  // namespace

// True means queued, not ended. The lock covers both the check and the queueing, so run() cannot
// clear `app` in between, and the quit itself is left to the main thread.
bool AppHandle::request_exit(int status) const {
  std::lock_guard guard(channel_->lock);
  if (!channel_->app) return false;
  idle_add_owned(G_PRIORITY_DEFAULT, deliver_exit, std::make_unique<ExitRequest>(ExitRequest{channel_, status}));
  return true;
}

// _exit runs no exit handlers and flushes no streams, hence the flush before it.
void AppHandle::exit_now(int status) {
  std::fflush(nullptr);
  _exit(status);
}

// The parameters are moved from by the time the body runs, so it reads the members. gtk_app_ is
// still empty here; build() fills it in.
Application::Application(AppConfig config, SetupStep setup, CommandHandler handler, std::string call_secret)
    : config_(std::move(config)),
      setup_(std::move(setup)),
      handler_(std::move(handler)),
      call_secret_(std::move(call_secret)),
      exit_channel_(std::make_shared<ExitChannel>()) {
  for (auto script : config_.page_api_scripts) page_scripts_.push_back(with_secret(std::string(script), call_secret_));
}

// The windows go before any member does, since their hooks point back into this object.
Application::~Application() {
  windows_.clear();
}

void Application::run() {
  // Connected before the loop starts, as the first activation comes from within g_application_run.
  g_signal_connect(gtk_app_.get(), "activate", G_CALLBACK(handle_activate), this);
  {
    std::lock_guard guard(exit_channel_->lock);
    exit_channel_->app = G_APPLICATION(gtk_app_.get());
  }
  // A later start reaches this process through the callback, which brings a window forward with
  // that start's token.
  instance_ = std::make_unique<SingleInstance>(config_.identity.identifier,
                                               [this](const std::string& token) { present(token); });
  if (instance_->hand_over(activation_token_)) {
    std::fflush(nullptr);
    std::exit(EXIT_SUCCESS);
  }
  // After the hand-over: a start that hands over tries no sandbox.
  sandbox_obstacle_ = std::async(std::launch::async, confinement_obstacle);
  int status = g_application_run(G_APPLICATION(gtk_app_.get()), 0, nullptr);
  {
    // Once this block is left, request_exit returns false. A requested status replaces the loop's:
    // after request_exit(3) the process ends with 3 even if the loop returned 0.
    std::lock_guard guard(exit_channel_->lock);
    exit_channel_->app = nullptr;
    if (exit_channel_->status) status = *exit_channel_->status;
  }
  // Done by hand because std::exit does not unwind the stack, so the destructor of an Application
  // held there would not run.
  windows_.clear();
  refused_calls_.tell_counted();
  std::fflush(nullptr);
  std::exit(status);
}

void Application::handle_activate(GApplication*, gpointer self) {
  auto* app = static_cast<Application*>(self);
  if (app->set_up_) return;
  // Set before the step runs, so an activation raised during the setup does not start it again.
  app->set_up_ = true;
  // A missing setup step counts as success. A failed one ends the process here, without returning
  // to run().
  if (auto error = app->setup_ ? app->setup_(*app) : std::nullopt) {
    std::fprintf(stderr, "the application's setup step failed: %s\n", error->c_str());
    AppHandle::exit_now(EXIT_FAILURE);
  }
}

// Started again: the running window comes to the front, with the new
// start's token, which the window manager weighs before giving it focus.
void Application::present(const std::string& token) {
  // GTK may name no active window; the oldest one still open is taken then, and with none open
  // nothing happens.
  GtkWindow* shown = gtk_application_get_active_window(gtk_app_.get());
  if (!shown && !windows_.empty()) shown = windows_.front()->gtk_window();
  if (!shown) return;
  if (!token.empty()) gtk_window_set_startup_id(shown, token.c_str());
  gtk_window_present(shown);
}

// The returned pointer is borrowed: windows_ owns the window, and the pointer is good until the
// window is forgotten.
Result<Window*> Application::create_window(const WindowSettings& settings) {
  // Labels must be unique because listeners, staged calls and upload keys are all filed under
  // them.
  if (window(settings.label)) return Error{"a window labelled '" + settings.label + "' already exists"};
  if (settings.label.empty()) return Error{"a window needs a label"};
  WindowHooks hooks{
      [this](Window& from, std::string_view message, Responder::Sink reply) {
        deliver_message(from, message, std::move(reply));
      },
      [this](Window& renewed) {
        // The label outlives the page, so what the old page left under it has to be dropped
        // explicitly.
        events_.forget_page(renewed.label());
        staged_.forget_page(renewed.label());
      },
      [this](Window& gone) { forget_window(gone); },
  };
  // Shown before the web context is made, as the first window may have to wait there for the
  // sandbox check.
  GtkWindow* frame = show_empty_frame(gtk_app_.get(), settings);
  // With the first window rather than at build: an instance that hands over
  // to a running one must start no web engine at all.
  if (!web_context_) {
    // get() blocks until the check is done and may be called once, which the test above ensures.
    // run() must have started the check before the first window is created.
    web_context_ = create_web_context(config_, sandbox_obstacle_.get());
    // Registered once for the one context that all windows share; the callbacks find the window by
    // its view on each request.
    register_upload_scheme(web_context_.get(),
                           {[this](WebKitWebView* view, std::string_view key) {
                              Window* window = window_of(view);
                              return window && staged_.spend_key(window->label(), key);
                            },
                            [this](WebKitWebView* view, std::string_view body, Responder::Sink reply) {
                              deliver_upload(view, body, std::move(reply));
                            }});
  }
  auto created = std::make_unique<Window>(frame, web_context_.get(), settings, page_scripts_,
                                          origins_granted_in(config_.access.policy, settings.label),
                                          std::move(hooks));
  Window* result = created.get();
  // Recorded before it is shown, so that window_of already finds it when its page sends something.
  windows_.push_back(std::move(created));
  result->show();
  return result;
}

Window* Application::window(std::string_view label) const {
  auto found = std::ranges::find(windows_, label, &Window::label);
  return found == windows_.end() ? nullptr : found->get();
}

std::vector<std::string> Application::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& window : windows_) labels.push_back(window->label());
  return labels;
}

Window* Application::window_of(WebKitWebView* view) const {
  auto found = std::ranges::find(windows_, view, &Window::web_view);
  return found == windows_.end() ? nullptr : found->get();
}

// A staged call's turn, and a request for an upload key, are checked as
// any call is. The turn runs with the arguments its upload left; the key
// request names the command it is for, and runs nothing.
void Application::deliver_message(Window& window, std::string_view message, Responder::Sink reply) {
  // Read as the message arrives, so the checks apply to the page the window shows at that moment.
  std::string current_url = window.current_url();
  auto turn = staged_turn(message);
  auto key_request = upload_key_request(message);
  DeliveryContext context{config_.access.policy, call_secret_, window.label(), window.label(), current_url,
                          [this, &window, turn, key_request](Call& call) {
                            if (key_request) {
                              // The key is tied to this window's label. When none can be issued
                              // the page gets an error, and the named command is not run in either
                              // case.
                              auto key = staged_.issue_key(window.label());
                              call.responder.respond(key ? CommandResult(Json(*key))
                                                         : CommandResult(Error{"too many uploads at once"}));
                              return true;
                            }
                            // Looks the ticket up under this window's label, so a ticket staged by
                            // another window does not match.
                            if (turn && !staged_.claim(window.label(), turn->ticket, call)) {
                              call.responder.respond(Error{"invalid call message: no such staged call"});
                              return true;
                            }
                            // Built-in commands get the first try, then the program's handler.
                            // False tells deliver_call that neither took the call.
                            if (run_builtin_command(*this, call)) return true;
                            return handler_ && handler_(*this, call);
                          },
                          [this, &window](std::string_view command, std::string_view page_url, CallRefusal why) {
                            refused_calls_.refused(command, window.label(), page_url, why);
                          }};
  // The checks see the message inside a turn or key request, not its wrapper; an ordinary message
  // goes through as it came.
  deliver_call(context, turn ? turn->message : key_request ? *key_request : message, std::move(reply));
}

// An upload passes the same checks as a posted call of its web view; what
// passes waits for its turn on the channel. Its answer carries a key for
// the next upload.
void Application::deliver_upload(WebKitWebView* view, std::string_view message, Responder::Sink reply) {
  Window* window = window_of(view);
  // Answered directly, since without a window there is no label or URL to check the call against.
  if (!window) {
    reply(Error{"invalid call message: not from a window"});
    return;
  }
  std::string current_url = window->current_url();
  DeliveryContext context{config_.access.policy, call_secret_, window->label(), window->label(), current_url,
                          [this, window](Call& call) {
                            // Moves the payload into staged_ under a ticket and runs nothing; the
                            // page sends the ticket back through deliver_message to have the
                            // command run.
                            Json staged = {{"ticket", staged_.stage(window->label(), call.command,
                                                                    std::move(call.payload))}};
                            // With no key to be had the field is left out, and the ticket is still
                            // good.
                            if (auto key = staged_.issue_key(window->label())) staged["key"] = *key;
                            call.responder.respond(staged);
                            return true;
                          },
                          [this, window](std::string_view command, std::string_view page_url, CallRefusal why) {
                            refused_calls_.refused(command, window->label(), page_url, why);
                          }};
  deliver_call(context, message, std::move(reply));
}

void Application::send_event(const Window& window, const std::string& event, const Json& payload) const {
  auto ids = events_.page_listeners(window.label(), event);
  if (!ids.empty()) window.evaluate(event_delivery_script(event, ids, payload));
}

// Native listeners come after the loop, so one that opens or closes a window does not disturb the
// walk over windows_.
void Application::emit(const std::string& event, const Json& payload) {
  for (const auto& window : windows_) send_event(*window, event, payload);
  events_.emit_native(event, payload);
}

// An unknown label is ignored, and native listeners are not told.
void Application::emit_to(const std::string& target, const std::string& event, const Json& payload) {
  if (const Window* found = window(target)) send_event(*found, event, payload);
}

// The toolkit window is gone; drop our record of it once the signal that
// told us has returned.
void Application::forget_window(Window& window) {
  auto found = std::ranges::find(windows_, &window, &std::unique_ptr<Window>::get);
  if (found == windows_.end()) return;
  // Moved out before the erase, which would otherwise destroy the window while its own signal is
  // still running.
  std::unique_ptr<Window> gone = std::move(*found);
  windows_.erase(found);
  staged_.forget_page(gone->label());
  // The source's data: freed as the source goes, once it has run.
  idle_add_owned(G_PRIORITY_DEFAULT, [](gpointer) { return G_SOURCE_REMOVE; }, std::move(gone));
}

ApplicationBuilder& ApplicationBuilder::commands(CommandTable table) {
  commands_ = std::move(table);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

// The order matters: environment first, then GTK, then whatever needs GTK. commands_ and setup_
// are moved out on the way, so a builder serves for one successful build.
Result<std::unique_ptr<Application>> ApplicationBuilder::build(AppConfig config) {
  std::vector<std::string> served;
  for (const Command& command : commands_) served.push_back(command.name);
  auto faults = command_coverage_faults(served, builtin_command_names(), config.access);
  if (!faults.empty()) {
    std::string text = "the program's commands and its permissions disagree:";
    for (const auto& fault : faults) text += " " + fault + ";";
    // Drops the last semicolon: faults x and y read "disagree: x; y".
    text.pop_back();
    return Error{text};
  }
  // Before the toolkit starts: its threads read the environment.
  choose_renderer();
  // Taken before gtk_init_check, because GTK removes the startup id from the environment as it
  // starts.
  std::string activation_token = startup_activation_token();
  set_program_name(config.identity);
  // Unlike gtk_init, this returns on failure instead of ending the process, so the caller gets an
  // error naming both display variables.
  if (!gtk_init_check(nullptr, nullptr)) {
    auto shown = [](const char* name) {
      const char* value = g_getenv(name);
      return std::string(name) + "=" + (value ? value : "unset");
    };
    return Error{"cannot connect to the window system (" + shown("WAYLAND_DISPLAY") + ", " + shown("DISPLAY") + ")"};
  }
  set_program_class(config.identity);
  auto secret = random_hex(32);
  if (!secret) return Error{std::string("cannot read the system's random source: ") + std::strerror(errno)};
  // The table moves into the handler and lives as long as the application does.
  CommandHandler handler = [table = std::move(commands_)](Application& app, Call& call) {
    return serve_from(table, app, call);
  };
  // Plain new, as make_unique cannot reach the private constructor. `config` is moved from here
  // on; later lines read app->config_.
  std::unique_ptr<Application> app(
      new Application(std::move(config), std::move(setup_), std::move(handler), std::move(*secret)));
  app->activation_token_ = std::move(activation_token);
  const auto& identity = app->config_.identity;
  g_set_application_name(identity.product_name.c_str());
  const char* toolkit_id = app->config_.app.identifier_as_toolkit_id ? identity.identifier.c_str() : nullptr;
  // Unique through SingleInstance, whether or not the toolkit has an id.
  app->gtk_app_ = adopt(gtk_application_new(toolkit_id, G_APPLICATION_NON_UNIQUE));
  set_default_icon(app->config_.default_window_icon);
  return app;
}

}  // namespace dorvi::runtime
