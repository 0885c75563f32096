#include "shell/gtk/gtk_app.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "config/build_settings.hpp"
#include "shell/command.hpp"
#include "shell/gtk/asset_scheme.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/bridge.hpp"
#include "shell/gtk/crash_recovery.hpp"
#include "shell/gtk/kiosk.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/page_background.hpp"
#include "shell/gtk/policy.hpp"
#include "shell/gtk/sandbox.hpp"
#include "support/glib_ptr.hpp"
#include "support/log.hpp"

namespace korvik::shell::gtk {
namespace {
// The web process's memory budget for WebKit's pressure handling (it frees caches from a quarter of it on).
constexpr unsigned kWebProcessMemoryLimitMiB = 160;
}  // namespace

// ---- the web view handle ---------------------------------------------------------------------------------

std::string ShellWebview::url() const {
  auto result = call_on_main<std::string>([this]() -> Result<std::string> {
    if (app_.view() == nullptr) return std::string();
    const char* uri = webkit_web_view_get_uri(app_.view());
    return std::string(uri ? uri : "");
  });
  return result.value_or("");
}

Window& ShellWebview::window() { return app_.shell_window(); }

Status ShellWebview::eval(std::string script) {
  post_to_main([this, script = std::move(script)] {
    if (app_.view() == nullptr) return;
    webkit_web_view_evaluate_javascript(app_.view(), script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
  return {};
}

// ---- the application -------------------------------------------------------------------------------------

GtkApp::GtkApp(ShellOptions options, ShellHooks hooks)
    : options_(std::move(options)),
      hooks_(std::move(hooks)),
      runtime_(options_.runtime_threads),
      events_([this] { schedule_event_drain(); }),
      window_(*this, options_.config.main_window.label),
      webview_(*this),
      core_plugins_(make_core_plugins()) {}

Status GtkApp::emit_json(std::string_view event, std::string payload_json) {
  if (closed_.load()) return fail("la ventana principal está cerrada: no se pueden enviar eventos");
  events_.push(event, std::move(payload_json));
  return {};
}

Status GtkApp::open_url(std::string_view url) {
  std::string target(url);
  return call_on_main<void>([target]() -> Status {
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(target.c_str(), nullptr, &raw)) {
      GErrorPtr error(raw);
      return fail("no se pudo abrir la dirección: " +
                  std::string(error ? error->message : "error desconocido"));
    }
    return {};
  });
}

void GtkApp::exit(int code) {
  std::fflush(stdout);
  std::_Exit(code);
}

void GtkApp::restart() {
  std::fflush(stdout);
  char path[4096];
  auto n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) {
    path[n] = '\0';
    execl(path, path, static_cast<char*>(nullptr));
  }
  std::_Exit(1);
}

Result<Json> GtkApp::window_operation(std::string_view label, std::string_view operation, const Json&) {
  std::string op(operation);
  std::string wanted(label);
  return call_on_main<Json>([this, op, wanted]() -> Result<Json> {
    GtkWindow* w = window_widget_;
    if (w == nullptr || wanted != window_.label()) return fail("ventana desconocida: " + wanted);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    if (op == "title") return Json(std::string(gtk_window_get_title(w) ? gtk_window_get_title(w) : ""));
    if (op == "get_all_windows") return Json::array({window_.label()});
    if (op == "get_all_webviews") return Json::array({"main"});
    if (op == "scale_factor") return Json(scale);
    if (op == "inner_size" || op == "webview_size") {
      GtkAllocation a;
      gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
      return Json{{"width", a.width * scale}, {"height", a.height * scale}};
    }
    if (op == "outer_size") {
      int width = 0, height = 0;
      gtk_window_get_size(w, &width, &height);
      return Json{{"width", width * scale}, {"height", height * scale}};
    }
    if (op == "inner_position" || op == "outer_position" || op == "webview_position") {
      int x = 0, y = 0;
      gtk_window_get_position(w, &x, &y);
      return Json{{"x", x}, {"y", y}};
    }
    if (op == "is_fullscreen") return Json(window_.fullscreen());
    if (op == "is_maximized") return Json(window_.maximized());
    if (op == "is_minimized") return Json(window_.minimized());
    if (op == "is_focused") return Json(static_cast<bool>(gtk_window_is_active(w)));
    if (op == "is_decorated") return Json(static_cast<bool>(gtk_window_get_decorated(w)));
    if (op == "is_resizable") return Json(static_cast<bool>(gtk_window_get_resizable(w)));
    if (op == "is_visible") return Json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w))));
    if (op == "is_enabled") return Json(static_cast<bool>(gtk_widget_get_sensitive(GTK_WIDGET(w))));
    if (op == "is_always_on_top") return Json(window_.always_on_top());
    if (op == "is_maximizable" || op == "is_minimizable" || op == "is_closable") return Json(true);
    if (op == "theme") return Json("light");
    if (op == "internal_toggle_maximize") {
      window_.maximized() ? gtk_window_unmaximize(w) : gtk_window_maximize(w);
      return Json(nullptr);
    }
    return fail("operación no disponible: " + op);
  });
}

bool GtkApp::current_page_is_app() const {
  if (view_ == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && is_app_origin_url(uri);
}

void GtkApp::handle_call(std::string name, Json args, CommandResponder respond) {
  auto route = route_call(name, {&core_plugins_, &options_.plugins}, /*from_page=*/true);
  if (auto* to_plugin = std::get_if<RouteToPlugin>(&route)) {
    respond(to_plugin->plugin->call(to_plugin->operation, args, *this));
  } else if (auto* refused = std::get_if<RouteRefused>(&route)) {
    if (refused->permission_denied) {
      log::warn(log::target::shell, "Operación del shell denegada a la página", {{"operacion", name}});
    }
    respond(fail(refused->error));
  } else if (!hooks_.command_handler ||
             !hooks_.command_handler(*this, name, std::move(args), "main", respond)) {
    respond(fail(unknown_command_error(name)));
  }
}

void GtkApp::on_window_destroyed() {
  closed_.store(true);
  window_widget_ = nullptr;
  view_ = nullptr;
  gtk_main_quit();
}

void GtkApp::schedule_event_drain() {
  if (drain_scheduled_.exchange(true)) return;
  post_to_main([this] { drain_events(); });
}

void GtkApp::drain_events() {
  drain_scheduled_.store(false);
  deliver_events(*this, events_.drain());
}

Status GtkApp::build() {
  if (!gtk_init_check(nullptr, nullptr)) return fail("no se pudo abrir la pantalla (¿hay DISPLAY?)");
  const auto& wc = options_.config.main_window;

  // Web context with its own data and cache folders (local storage keeps the parent signed in).
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/korvik-desktop";
  const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/korvik-desktop";
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  // A single-page app needs no page cache or large memory caches; the memory-pressure limits make the web
  // process give back caches early instead of growing to the machine's default thresholds.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebProcessMemoryLimitMiB);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.25);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.5);
  context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                             "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  configure_sandbox(context_);  // before the view starts the first web process
  register_asset_scheme(context_, *this);
  // Production builds have no automation: the command line refuses --automation and this is not built in.
  if constexpr (build::development_switches) {
    if (options_.automation) enable_automation(context_, *this);
  }

  auto content = make_bridge_content(*this);
  if (!content) return fail(content.error());

  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  webkit_settings_set_enable_webaudio(settings.get(), TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  bool console = false;
  if constexpr (build::development_switches) {
    const char* value = g_getenv("KORVIK_WEB_CONSOLE");
    console = value != nullptr && value[0] == '1';
  }
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), console);

  // A video the tutor shows plays with its sound. WebKit's default policy lets media start by itself only
  // when muted, unless a tap came just before, so whether a lesson video had sound depended on timing.
  GObjectPtr<WebKitWebsitePolicies> policies(WEBKIT_WEBSITE_POLICIES(
      g_object_new(WEBKIT_TYPE_WEBSITE_POLICIES, "autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr)));
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       content->get(), "settings", settings.get(), "website-policies",
                                       policies.get(), "is-controlled-by-automation",
                                       options_.automation ? TRUE : FALSE, nullptr));
  connect_policies(view_, *this);
  connect_kiosk(context_, view_, *this);
  connect_crash_recovery(view_, *this);
  // Until the page paints, the view shows the page's own background colour instead of a white frame.
  const GdkRGBA background = page_background();
  webkit_web_view_set_background_color(view_, &background);

  window_widget_ = window_.create(wc, GTK_WIDGET(view_));

  g_unix_signal_add(
      SIGTERM,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  g_unix_signal_add(
      SIGINT,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);

  if (hooks_.setup) {
    if (auto ready = hooks_.setup(*this); !ready) return fail(ready.error());
  }

  const std::string entry = std::string(kAppOrigin) + wc.entry_path;
  // The window first: loading the entry page starts WebKit's processes and holds this thread for ~200 ms, so
  // showing after it kept the window off screen that long. Shown first, the X server maps it meanwhile and
  // paints it in the page colour; the first contentful paint comes no later.
  if (wc.visible) gtk_widget_show_all(GTK_WIDGET(window_widget_));
  if (wc.focused) gtk_window_present(window_widget_);
  gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(window_widget_)));
  webkit_web_view_load_uri(view_, entry.c_str());
  return {};
}

}  // namespace korvik::shell::gtk
