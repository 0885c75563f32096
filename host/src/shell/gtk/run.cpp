// The backend's entry: GLib's log goes through the host's, then the application is built and its loop runs.
#include <glib.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/gtk_app.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/single_instance.hpp"
#include "shell/render_device.hpp"
#include "support/log.hpp"

namespace korvik::shell::gtk {
namespace {

// Library warnings (GLib, GTK, WebKit) go through the host's log facility.
GLogWriterOutput forward_glib_log(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
  const char* message = "";
  const char* domain = "glib";
  for (gsize i = 0; i < n_fields; ++i) {
    const std::string_view key(fields[i].key);
    if (key == "MESSAGE" && fields[i].length < 0) message = static_cast<const char*>(fields[i].value);
    if (key == "GLIB_DOMAIN" && fields[i].length < 0) domain = static_cast<const char*>(fields[i].value);
  }
  log::Level lvl = log::Level::Debug;
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) {
    lvl = log::Level::Error;
  } else if (level & G_LOG_LEVEL_WARNING) {
    lvl = log::Level::Warn;
  } else if (level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) {
    lvl = log::Level::Info;
  }
  log::write(lvl, "glib", message, {{"domain", domain}});
  return G_LOG_WRITER_HANDLED;
}

std::vector<std::string> dri_entries() {
  std::vector<std::string> names;
  if (GDir* dir = g_dir_open("/dev/dri", 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
    g_dir_close(dir);
  }
  return names;
}

}  // namespace

Status run(ShellOptions options, ShellHooks hooks) {
  // Under Xvfb the DMA-BUF renderer is slow to first paint and heavy; the software path is the sane default.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  // Nothing in the window draws with GL (WebKit keeps an EGL display of its own), but GTK probes GLX for
  // every visual when it opens the display, which loads the GL driver before the window can exist: about
  // 160 ms of start-up under software GL.
  g_setenv("GDK_GL", "disable", FALSE);
  // Without a GPU render node, WebKit is told so instead of loading the software GL driver to find out.
  if (auto device = web_render_device_override(dri_entries()))
    g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", device->c_str(), FALSE);
  g_log_set_writer_func(forward_glib_log, nullptr, nullptr);
  // The window's class (and Wayland app id) is the bundle identifier, as the menu entry's StartupWMClass
  // says.
  const std::string app_id = options.config.identity.bundle_identifier;
  g_set_prgname(app_id.c_str());
  const bool unique = !options.automation;  // each WebDriver session drives a process of its own
  // Never destroyed: the process ends with the loop, and tasks, threads and sockets end with it.
  auto* app = new GtkApp(std::move(options), std::move(hooks));

  // One running Korvik per session: a second start brings the first one's window to the front and ends.
  InstanceClaim claim = claim_instance(app_id, unique, [app] {
    if (GtkWindow* window = app->gtk_window()) gtk_window_present(window);
  });
  if (claim.role == InstanceRole::Secondary) {
    log::info(log::target::shell, "Korvik ya está abierto: su ventana pasa al frente");
    return {};
  }
  if (claim.role == InstanceRole::Alone && unique) {
    log::warn(log::target::shell, "Sin instancia única", {{"error", claim.detail}});
  }
  if (auto built = app->build(); !built) return built;
  gtk_main();
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace korvik::shell::gtk
