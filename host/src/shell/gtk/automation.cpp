#include "shell/gtk/automation.hpp"

#include "shell/gtk/gtk_app.hpp"
#include "support/glib_ptr.hpp"
#include "support/log.hpp"

namespace korvik::shell::gtk {
namespace {

using ApplicationInfoPtr = GOwned<WebKitApplicationInfo, webkit_application_info_unref>;

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<GtkApp*>(self)->view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto& app = *static_cast<GtkApp*>(self);
  ApplicationInfoPtr info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), app.config().identity.package_name.c_str());
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), &app);
  log::info(log::target::shell, "Sesión de automatización iniciada");
}

}  // namespace

void enable_automation(WebKitWebContext* context, GtkApp& app) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
}

}  // namespace korvik::shell::gtk
