/*
 * Carries the GTK application from its building to the end of the process. The builder starts the
 * toolkit and makes the application with its web context; run() enters the main loop, whose first
 * activation runs the setup step, and finally exits the process. Exit requests pass through a
 * locked channel shared with the handles: a request queues an idle callback, which records the
 * status and quits the loop. Open windows are owned by a list here and leave it when they report
 * that they are gone.
 */
#include "runtime/application.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "runtime/web_context.h"

namespace dorvi::runtime {

// Shared between the application and every AppHandle; `app` is cleared when
// the loop has ended so that late requests are refused rather than lost.
struct ExitChannel {
  std::mutex lock;
  GApplication* app = nullptr;
  // Set by the first request delivered, and not changed by later ones. When empty, the loop's own
  // status is used.
  std::optional<int> status;
};

namespace {

struct ExitRequest {
  std::shared_ptr<ExitChannel> channel;
  int status;
};

gboolean deliver_exit(gpointer data) {
  auto* request = static_cast<ExitRequest*>(data);
  std::lock_guard guard(request->channel->lock);
  // Tested again because run() may have cleared it after the request was queued.
  if (request->channel->app) {
    if (!request->channel->status) request->channel->status = request->status;
    g_application_quit(request->channel->app);
  }
  return G_SOURCE_REMOVE;
}

void set_default_icon(const Icon& icon) {
  // Four bytes per pixel: a 32 by 32 icon needs exactly 4096. With another size, or no pixels, the
  // default icon stays unset.
  if (icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4 || icon.rgba.empty()) return;
  // Wraps the pixels without copying them, so they must stay in place while GTK uses the icon.
  BytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
  auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                icon.width * 4));
  gtk_window_set_default_icon(pixbuf.get());
}

}  // namespace

// True means queued, not done: the main loop acts on it later. The lock and the idle source let
// other threads call this too.
bool AppHandle::request_exit(int status) const {
  std::lock_guard guard(channel_->lock);
  if (!channel_->app) return false;
  g_idle_add_full(G_PRIORITY_DEFAULT, deliver_exit, new ExitRequest{channel_, status},
                  [](gpointer data) { delete static_cast<ExitRequest*>(data); });
  return true;
}

void AppHandle::exit_now(int status) {
  // _exit runs no destructors or exit handlers and flushes no streams.
  std::fflush(nullptr);
  _exit(status);
}

Application::Application(AppConfig config, SetupStep setup)
    : config_(std::move(config)), setup_(std::move(setup)), exit_channel_(std::make_shared<ExitChannel>()) {}

Application::~Application() {
  // Destroys the windows while the other members, the web context among them, still exist.
  windows_.clear();
}

void Application::run() {
  g_signal_connect(gtk_app_.get(), "activate", G_CALLBACK(handle_activate), this);
  {
    std::lock_guard guard(exit_channel_->lock);
    exit_channel_->app = G_APPLICATION(gtk_app_.get());
  }
  int status = g_application_run(G_APPLICATION(gtk_app_.get()), 0, nullptr);
  {
    std::lock_guard guard(exit_channel_->lock);
    exit_channel_->app = nullptr;
    if (exit_channel_->status) status = *exit_channel_->status;
  }
  // std::exit unwinds no stack, so the windows are closed here rather than left to a destructor.
  windows_.clear();
  std::fflush(nullptr);
  std::exit(status);
}

void Application::handle_activate(GApplication*, gpointer self) {
  auto* app = static_cast<Application*>(self);
  // GApplication may activate more than once; only the first runs the setup step.
  if (app->set_up_) return;
  app->set_up_ = true;
  if (auto error = app->setup_ ? app->setup_(*app) : std::nullopt) {
    std::fprintf(stderr, "the application's setup step failed: %s\n", error->c_str());
    AppHandle::exit_now(EXIT_FAILURE);
  }
}

// The application keeps ownership: the pointer is good only until the window is gone.
Result<Window*> Application::create_window(const WindowSettings& settings) {
  if (window(settings.label)) return Error{"a window labelled '" + settings.label + "' already exists"};
  if (settings.label.empty()) return Error{"a window needs a label"};
  auto created = std::make_unique<Window>(gtk_app_.get(), web_context_.get(), settings, std::vector<std::string>{},
                                          [this](Window& gone) { forget_window(gone); });
  Window* result = created.get();
  windows_.push_back(std::move(created));
  result->show();
  return result;
}

Window* Application::window(std::string_view label) const {
  auto found = std::ranges::find(windows_, label, &Window::label);
  return found == windows_.end() ? nullptr : found->get();
}

// The toolkit window is gone; drop our record of it once the signal that
// told us has returned.
void Application::forget_window(Window& window) {
  auto found = std::ranges::find(windows_, &window, &std::unique_ptr<Window>::get);
  if (found == windows_.end()) return;
  // Off the list at once, so window() no longer finds it and its label is free again.
  Window* released = found->release();
  windows_.erase(found);
  g_idle_add_full(
      G_PRIORITY_DEFAULT, [](gpointer data) { delete static_cast<Window*>(data); return G_SOURCE_REMOVE; }, released,
      nullptr);
}

ApplicationBuilder& ApplicationBuilder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

Result<std::unique_ptr<Application>> ApplicationBuilder::build(AppConfig config) {
  // Unlike gtk_init, this returns when no display can be opened, so the caller gets an error.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return Error{std::string("cannot connect to the window system (DISPLAY=") + (display ? display : "unset") + ")"};
  }
  std::unique_ptr<Application> app(new Application(std::move(config), std::move(setup_)));
  const auto& identity = app->config_.identity;
  g_set_application_name(identity.product_name.c_str());
  const char* toolkit_id = app->config_.app.identifier_as_toolkit_id ? identity.identifier.c_str() : nullptr;
  // Even with an id, each start runs as an instance of its own.
  app->gtk_app_ = adopt(gtk_application_new(toolkit_id, G_APPLICATION_NON_UNIQUE));
  // Takes the stored configuration, since the parameter has been moved from and the context needs
  // its assets to last.
  app->web_context_ = create_web_context(app->config_);
  set_default_icon(app->config_.default_window_icon);
  return app;
}

}  // namespace dorvi::runtime
