#include "runtime/app/single_instance.h"

#include <cstdlib>

namespace dorvi::runtime {
namespace {

// The action a later start activates on the running instance over the bus.
constexpr char show_action[] = "show";

}  // namespace

SingleInstance::SingleInstance(const std::string& identifier, ShowRequest show) : show_(std::move(show)) {
  if (!g_application_id_is_valid(identifier.c_str())) return;
  // A plain GApplication does the bus work; the toolkit's application stays
  // the one that runs the program.
  claim_ = adopt(g_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  auto action = adopt(g_simple_action_new(show_action, G_VARIANT_TYPE_STRING));
  g_signal_connect(action.get(), "activate", G_CALLBACK(handle_show), this);
  g_action_map_add_action(G_ACTION_MAP(claim_.get()), G_ACTION(action.get()));
  // Without a session bus GLib registers us as the only instance.
  ErrorPtr error;
  if (g_application_register(claim_.get(), nullptr, error.out())) return;
  g_message("running as a separate instance: %s", error.message().c_str());
  claim_.reset();
}

bool SingleInstance::hand_over(const std::string& token) const {
  if (!claim_ || !g_application_get_is_remote(claim_.get())) return false;
  g_action_group_activate_action(G_ACTION_GROUP(claim_.get()), show_action, g_variant_new_string(token.c_str()));
  // Sent before the process ends, not whenever the loop would have run.
  if (GDBusConnection* bus = g_application_get_dbus_connection(claim_.get()))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  return true;
}

void SingleInstance::handle_show(GSimpleAction*, GVariant* token, gpointer self) {
  static_cast<SingleInstance*>(self)->show_(g_variant_get_string(token, nullptr));
}

std::string startup_activation_token() {
  // Wayland's activation token, else the X11 startup notification id.
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* token = std::getenv(name);
    if (token && *token) return token;
  }
  return "";
}

}  // namespace dorvi::runtime
