#include "shell/gtk/single_instance.hpp"

#include <gio/gio.h>

#include <utility>

namespace korvik::shell::gtk {
namespace {

// The primary's registration and its activation handler, kept for the life of the process.
GApplication* g_application = nullptr;
std::function<void()> g_on_activate;

void on_activate(GApplication*, gpointer) {
  if (g_on_activate) g_on_activate();
}

}  // namespace

InstanceClaim claim_instance(const std::string& app_id, bool unique, std::function<void()> on_activate_fn) {
  if (!unique) return {InstanceRole::Alone, "instancia no única (automatización)"};
  if (!g_application_id_is_valid(app_id.c_str()))
    return {InstanceRole::Alone, "identificador no válido: " + app_id};

  GApplication* app = g_application_new(app_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GError* error = nullptr;
  if (!g_application_register(app, nullptr, &error)) {
    std::string detail = error != nullptr ? error->message : "sin bus de sesión";
    g_clear_error(&error);
    g_object_unref(app);
    return {InstanceRole::Alone, detail};
  }
  if (g_application_get_is_remote(app)) {
    // Activate is sent without waiting for an answer; flushing makes sure it left before this process ends.
    g_application_activate(app);
    if (GDBusConnection* bus = g_application_get_dbus_connection(app))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(app);
    return {InstanceRole::Secondary, {}};
  }
  g_application = app;
  g_on_activate = std::move(on_activate_fn);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
  return {InstanceRole::Primary, {}};
}

}  // namespace korvik::shell::gtk
