#include "shell/gtk/gtk_shell.hpp"

#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <future>
#include <thread>

#include "shell/asset_table.hpp"
#include "shell/command.hpp"
#include "shell/event_queue.hpp"
#include "shell/gtk/bridge_scripts.hpp"
#include "shell/gtk/window_icon.hpp"
#include "shell/permissions.hpp"
#include "support/log.hpp"
#include "support/runtime.hpp"

namespace korvik::shell::gtk {
namespace {

constexpr const char* kBridgeWorld = "korvik-bridge";
constexpr const char* kHandlerName = "korvik";
constexpr auto kMainThreadTimeout = std::chrono::seconds(10);

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// Runs `fn` on the main loop without waiting.
void post_to_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Runs `fn` on the main loop and waits for its result (directly when already there). A main loop that does
// not answer in time (it is shutting down) gives an error instead of a hang.
template <class T>
Result<T> call_on_main(std::function<Result<T>()> fn) {
  if (on_main_thread()) return fn();
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  post_to_main([promise, fn = std::move(fn)] { promise->set_value(fn()); });
  if (future.wait_for(kMainThreadTimeout) != std::future_status::ready) {
    return fail("la ventana no respondió a tiempo");
  }
  return future.get();
}

class Shell;

class ShellWindow final : public Window {
 public:
  ShellWindow(Shell& shell, std::string label) : shell_(shell), label_(std::move(label)) {}
  std::string label() const override { return label_; }
  Status set_fullscreen(bool on) override;
  Status set_decorations(bool on) override;
  Status set_always_on_top(bool on) override;
  Status set_skip_taskbar(bool on) override;
  Status set_resizable(bool on) override;

 private:
  Status apply(const char* what, std::function<void(GtkWindow*)> change);
  Shell& shell_;
  std::string label_;
};

class ShellWebview final : public Webview {
 public:
  explicit ShellWebview(Shell& shell) : shell_(shell) {}
  std::string label() const override { return "main"; }
  std::string url() const override;
  Window& window() override;
  Status eval(std::string script) override;

 private:
  Shell& shell_;
};

class Shell final : public AppHandle, public PluginHost {
 public:
  Shell(ShellOptions options, ShellHooks hooks)
      : options_(std::move(options)),
        hooks_(std::move(hooks)),
        runtime_(options_.runtime_threads),
        events_([this] { schedule_event_drain(); }),
        window_(*this, options_.config.main_window.label),
        webview_(*this) {
    core_plugins_ = make_core_plugins();
  }

  Status build();
  void run_loop() { gtk_main(); }

  // AppHandle
  Status emit_json(std::string_view event, std::string payload_json) override {
    if (closed_.load()) return fail("la ventana principal está cerrada: no se pueden enviar eventos");
    events_.push(event, std::move(payload_json));
    return {};
  }
  Window* get_window(std::string_view label) override { return label == window_.label() ? &window_ : nullptr; }
  StateRegistry& states() override { return states_; }
  boost::asio::any_io_executor executor() override { return runtime_.executor(); }
  Clock& clock() override { return *real_clock(); }
  Status open_url(std::string_view url) override;

  // PluginHost
  AppHandle& app() override { return *this; }
  const AppConfig& config() override { return options_.config; }
  Result<Json> window_operation(std::string_view label, std::string_view operation, const Json& args) override;
  void exit(int code) override {
    std::fflush(stdout);
    std::_Exit(code);
  }
  void restart() override;

  GtkWindow* gtk_window() const { return window_widget_; }
  // Waits until the window manager reports the full-screen state `on` (or the timeout passes).
  void wait_for_fullscreen(bool on, std::chrono::milliseconds timeout) {
    std::unique_lock lock(window_state_mutex_);
    window_state_changed_.wait_for(lock, timeout, [&] { return fullscreen_.load() == on || closed_.load(); });
  }
  WebKitWebView* view() const { return view_; }
  bool is_closed() const { return closed_.load(); }

 private:
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_uri_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);

  void schedule_event_drain();
  void drain_events();
  void handle_call(std::string name, Json args, CommandResponder respond);
  bool current_page_is_app() const;

  ShellOptions options_;
  ShellHooks hooks_;
  Runtime runtime_;
  StateRegistry states_;
  EventQueue events_;
  ShellWindow window_;
  ShellWebview webview_;
  std::vector<std::unique_ptr<Plugin>> core_plugins_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> drain_scheduled_{false};

  GtkWindow* window_widget_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::atomic<bool> fullscreen_{false};
  std::mutex window_state_mutex_;
  std::condition_variable window_state_changed_;
  bool maximized_ = false;
  bool minimized_ = false;
  bool always_on_top_ = false;
  bool skip_taskbar_ = false;
};

// ---- window settings -------------------------------------------------------------------------------------

Status ShellWindow::apply(const char* what, std::function<void(GtkWindow*)> change) {
  return call_on_main<void>([this, what, change = std::move(change)]() -> Status {
    GtkWindow* window = shell_.gtk_window();
    if (window == nullptr || shell_.is_closed()) {
      return fail(std::string("no se pudo cambiar ") + what + ": la ventana principal ya no existe");
    }
    change(window);
    return {};
  });
}

Status ShellWindow::set_fullscreen(bool on) {
  auto changed = apply("pantalla completa", [on](GtkWindow* w) { on ? gtk_window_fullscreen(w) : gtk_window_unfullscreen(w); });
  if (!changed) return changed;
  // The window manager applies full screen asynchronously. Settings that follow (a non-resizable window keeps
  // its current size) must see the final geometry, so wait briefly for the confirmation. The main thread never
  // waits here: only calls from worker threads do.
  if (!on_main_thread()) shell_.wait_for_fullscreen(on, std::chrono::milliseconds(1500));
  return {};
}
Status ShellWindow::set_decorations(bool on) {
  return apply("los bordes", [on](GtkWindow* w) { gtk_window_set_decorated(w, on); });
}
Status ShellWindow::set_always_on_top(bool on) {
  return apply("siempre encima", [on](GtkWindow* w) { gtk_window_set_keep_above(w, on); });
}
Status ShellWindow::set_skip_taskbar(bool on) {
  return apply("la barra de tareas", [on](GtkWindow* w) {
    gtk_window_set_skip_taskbar_hint(w, on);
    gtk_window_set_skip_pager_hint(w, on);
  });
}
Status ShellWindow::set_resizable(bool on) {
  return apply("el tamaño ajustable", [on](GtkWindow* w) { gtk_window_set_resizable(w, on); });
}

// ---- webview ---------------------------------------------------------------------------------------------

std::string ShellWebview::url() const {
  auto result = call_on_main<std::string>([this]() -> Result<std::string> {
    if (shell_.view() == nullptr) return std::string();
    const char* uri = webkit_web_view_get_uri(shell_.view());
    return std::string(uri ? uri : "");
  });
  return result.value_or("");
}

Window& ShellWebview::window() { return *shell_.get_window("main"); }

Status ShellWebview::eval(std::string script) {
  post_to_main([this, script = std::move(script)] {
    if (shell_.view() == nullptr) return;
    webkit_web_view_evaluate_javascript(shell_.view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
  return {};
}

// ---- the application -------------------------------------------------------------------------------------

Status Shell::open_url(std::string_view url) {
  std::string target(url);
  return call_on_main<void>([target]() -> Status {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(target.c_str(), nullptr, &error)) {
      std::string message = error ? error->message : "error desconocido";
      g_clear_error(&error);
      return fail("no se pudo abrir la dirección: " + message);
    }
    return {};
  });
}

void Shell::restart() {
  std::fflush(stdout);
  char path[4096];
  auto n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) {
    path[n] = '\0';
    execl(path, path, static_cast<char*>(nullptr));
  }
  std::_Exit(1);
}

Result<Json> Shell::window_operation(std::string_view label, std::string_view operation, const Json&) {
  std::string op(operation);
  std::string wanted(label);
  return call_on_main<Json>([this, op, wanted]() -> Result<Json> {
    GtkWindow* w = window_widget_;
    if (w == nullptr || wanted != window_.label()) return fail("ventana desconocida: " + wanted);
    int width = 0, height = 0;
    if (op == "title") return Json(std::string(gtk_window_get_title(w) ? gtk_window_get_title(w) : ""));
    if (op == "get_all_windows") return Json::array({window_.label()});
    if (op == "get_all_webviews") return Json::array({"main"});
    if (op == "scale_factor") return Json(gtk_widget_get_scale_factor(GTK_WIDGET(w)));
    if (op == "inner_size" || op == "webview_size") {
      GtkAllocation a;
      gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
      int s = gtk_widget_get_scale_factor(GTK_WIDGET(w));
      return Json{{"width", a.width * s}, {"height", a.height * s}};
    }
    if (op == "outer_size") {
      gtk_window_get_size(w, &width, &height);
      int s = gtk_widget_get_scale_factor(GTK_WIDGET(w));
      return Json{{"width", width * s}, {"height", height * s}};
    }
    if (op == "inner_position" || op == "outer_position" || op == "webview_position") {
      int x = 0, y = 0;
      gtk_window_get_position(w, &x, &y);
      return Json{{"x", x}, {"y", y}};
    }
    if (op == "is_fullscreen") return Json(fullscreen_.load());
    if (op == "is_maximized") return Json(maximized_);
    if (op == "is_minimized") return Json(minimized_);
    if (op == "is_focused") return Json(static_cast<bool>(gtk_window_is_active(w)));
    if (op == "is_decorated") return Json(static_cast<bool>(gtk_window_get_decorated(w)));
    if (op == "is_resizable") return Json(static_cast<bool>(gtk_window_get_resizable(w)));
    if (op == "is_visible") return Json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w))));
    if (op == "is_enabled") return Json(static_cast<bool>(gtk_widget_get_sensitive(GTK_WIDGET(w))));
    if (op == "is_always_on_top") return Json(always_on_top_);
    if (op == "is_maximizable" || op == "is_minimizable" || op == "is_closable") return Json(true);
    if (op == "theme") return Json("light");
    if (op == "internal_toggle_maximize") {
      maximized_ ? gtk_window_unmaximize(w) : gtk_window_maximize(w);
      return Json(nullptr);
    }
    return fail("operación no disponible: " + op);
  });
}

void Shell::on_destroy(GtkWidget*, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  shell->closed_.store(true);
  shell->window_widget_ = nullptr;
  shell->view_ = nullptr;
  gtk_main_quit();
}

gboolean Shell::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  // TRUE keeps the window open.
  return shell->hooks_.close_requested && !shell->hooks_.close_requested(*shell);
}

gboolean Shell::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  auto state = event->new_window_state;
  {
    std::lock_guard lock(shell->window_state_mutex_);
    shell->fullscreen_.store(state & GDK_WINDOW_STATE_FULLSCREEN);
  }
  shell->window_state_changed_.notify_all();
  shell->maximized_ = state & GDK_WINDOW_STATE_MAXIMIZED;
  shell->minimized_ = state & GDK_WINDOW_STATE_ICONIFIED;
  shell->always_on_top_ = state & GDK_WINDOW_STATE_ABOVE;
  return FALSE;
}

void Shell::on_uri_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<Asset> asset;
  if (uri != nullptr && is_app_origin_url(uri)) asset = AssetTable::embedded().load(path ? path : "/");
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No encontrado: %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              shell->options_.config.content_security_policy.c_str());
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership of headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

bool Shell::current_page_is_app() const {
  if (view_ == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && is_app_origin_url(uri);
}

gboolean Shell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  // The relay is only injected into the app's own top frame; the view's address is checked as well, so a page
  // of another origin can never reach a command.
  if (!shell->current_page_is_app()) {
    log::warn(log::target::shell, "Llamada al host rechazada: la página no es de la app");
    webkit_script_message_reply_return_error_message(reply, "origen no autorizado para llamar al host");
    return TRUE;
  }
  Json message;
  bool valid = false;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    message = Json::parse(text, nullptr, false);
    g_free(text);
    valid = message.is_object() && message.contains("cmd") && message["cmd"].is_string();
  }
  if (!valid) {
    webkit_script_message_reply_return_error_message(reply, "llamada al host mal formada");
    return TRUE;
  }
  JSCContext* context = jsc_value_get_context(value);
  g_object_ref(context);
  webkit_script_message_reply_ref(reply);
  std::string name = message["cmd"].get<std::string>();
  Json args = message.contains("args") ? std::move(message["args"]) : Json::object();

  auto answered = std::make_shared<std::atomic<bool>>(false);
  CommandResponder respond = [context, reply, answered](Result<Json> answer) {
    // Exactly one answer per call, delivered on the main thread.
    if (answered->exchange(true)) return;
    post_to_main([context, reply, answer = std::move(answer)] {
      if (answer) {
        std::string text = answer->dump();
        JSCValue* result = jsc_value_new_string(context, text.c_str());
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
      } else {
        webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  };
  shell->handle_call(std::move(name), std::move(args), std::move(respond));
  return TRUE;
}

void Shell::handle_call(std::string name, Json args, CommandResponder respond) {
  if (split_plugin_operation(name)) {
    std::vector<std::unique_ptr<Plugin>>* groups[] = {&core_plugins_, &options_.plugins};
    if (auto allowed = check_page_permission(name); !allowed) {
      log::warn(log::target::shell, "Operación del shell denegada a la página", {{"operacion", name}});
      respond(fail(allowed.error()));
      return;
    }
    auto parts = split_plugin_operation(name);
    for (auto* group : groups) {
      for (const auto& plugin : *group) {
        if (plugin->name() == parts->first) {
          respond(call_plugin(*group, name, args, *this, true));
          return;
        }
      }
    }
    respond(fail("operación desconocida: " + name));
    return;
  }
  if (!hooks_.command_handler || !hooks_.command_handler(*this, name, std::move(args), "main", respond)) {
    respond(fail(unknown_command_error(name)));
  }
}

void Shell::schedule_event_drain() {
  if (drain_scheduled_.exchange(true)) return;
  post_to_main([this] { drain_events(); });
}

void Shell::drain_events() {
  drain_scheduled_.store(false);
  auto batch = events_.drain();
  if (batch.empty() || view_ == nullptr) return;
  // Only the app's own page gets events; anything else shown in the view gets nothing.
  if (!current_page_is_app()) return;
  std::string script = "window.__korvikDeliver && window.__korvikDeliver(";
  script += Json(EventQueue::batch_json(batch)).dump();
  script += ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), kBridgeWorld,
                                      nullptr, nullptr, nullptr, nullptr);
}

gboolean Shell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // One window only: window.open and target=_blank are refused.
    log::warn(log::target::shell, "Ventana nueva rechazada");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (!shell->hooks_.page_load) return FALSE;
  auto verdict = shell->hooks_.page_load(*shell, shell->webview_, PageLoadEvent{uri ? uri : "", PageLoadPhase::Started});
  if (verdict == PageLoadDecision::Cancel) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void Shell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  if (event != WEBKIT_LOAD_FINISHED || !shell->hooks_.page_load) return;
  const char* uri = webkit_web_view_get_uri(view);
  shell->hooks_.page_load(*shell, shell->webview_, PageLoadEvent{uri ? uri : "", PageLoadPhase::Finished});
}

GtkWidget* Shell::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  log::warn(log::target::shell, "Webview nuevo rechazado");
  return nullptr;
}

gboolean Shell::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  // The camera is granted to the app's own page only; everything else (microphone through the page,
  // location, notifications, ...) is refused: the host captures the microphone itself.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    bool video_only = webkit_user_media_permission_is_for_video_device(media) &&
                      !webkit_user_media_permission_is_for_audio_device(media);
    if (video_only && shell->current_page_is_app()) {
      webkit_permission_request_allow(request);
      return TRUE;
    }
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request) && shell->current_page_is_app()) {
    webkit_permission_request_allow(request);
    return TRUE;
  }
  webkit_permission_request_deny(request);
  return TRUE;
}

void Shell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->options_.config.identity.package_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
  log::info(log::target::shell, "Sesión de automatización iniciada");
}

WebKitWebView* Shell::on_automation_create_web_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<Shell*>(self)->view_;
}

void Shell::on_view_close(WebKitWebView*, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  if (shell->window_widget_ != nullptr) gtk_widget_destroy(GTK_WIDGET(shell->window_widget_));
}

Status Shell::build() {
  if (!gtk_init_check(nullptr, nullptr)) return fail("no se pudo abrir la pantalla (¿hay DISPLAY?)");
  const auto& wc = options_.config.main_window;

  // Web context with its own data and cache folders (local storage keeps the parent signed in).
  std::string data_dir = std::string(g_get_user_data_dir()) + "/korvik-desktop";
  std::string cache_dir = std::string(g_get_user_cache_dir()) + "/korvik-desktop";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context_, std::string(kAppScheme).c_str(), on_uri_scheme_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  // The bridge: handler and relay in an isolated world, the page API in the page's world, both only in the
  // top frame of the app's own origin.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, kBridgeWorld)) {
    return fail("no se pudo registrar el puente de comandos");
  }
  g_signal_connect(content, "script-message-with-reply-received::korvik", G_CALLBACK(on_script_message), this);
  std::string origin_pattern = std::string(kAppOrigin) + "/*";
  const char* allow[] = {origin_pattern.c_str(), nullptr};
  WebKitUserScript* relay =
      webkit_user_script_new_for_world(kRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow, nullptr);
  WebKitUserScript* page = webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, relay);
  webkit_user_content_manager_add_script(content, page);
  webkit_user_script_unref(relay);
  webkit_user_script_unref(page);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  const char* console = g_getenv("KORVIK_WEB_CONSOLE");
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, console != nullptr && console[0] == '1');

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                       "settings", settings, "is-controlled-by-automation",
                                       options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);

  window_widget_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_widget_, wc.title.c_str());
  gtk_window_set_default_size(window_widget_, wc.width, wc.height);
  GdkGeometry hints{};
  hints.min_width = wc.min_width;
  hints.min_height = wc.min_height;
  gtk_window_set_geometry_hints(window_widget_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (wc.centered) gtk_window_set_position(window_widget_, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window_widget_, wc.resizable);
  gtk_window_set_decorated(window_widget_, wc.decorations);
  gtk_window_set_keep_above(window_widget_, wc.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_widget_, wc.skip_taskbar);
  if (GdkPixbuf* icon = load_window_icon()) {
    gtk_window_set_icon(window_widget_, icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window_widget_), GTK_WIDGET(view_));
  g_signal_connect(window_widget_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_widget_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_widget_, "window-state-event", G_CALLBACK(on_window_state), this);

  g_unix_signal_add(SIGTERM, [](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
  g_unix_signal_add(SIGINT, [](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);

  if (hooks_.setup) {
    if (auto ready = hooks_.setup(*this); !ready) return fail(ready.error());
  }

  std::string entry = std::string(kAppOrigin) + wc.entry_path;
  webkit_web_view_load_uri(view_, entry.c_str());
  if (wc.visible) gtk_widget_show_all(GTK_WIDGET(window_widget_));
  if (wc.focused) gtk_window_present(window_widget_);
  return {};
}

// Library warnings (GLib, GTK, WebKit) go through the host's log facility.
GLogWriterOutput forward_glib_log(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
  const char* message = "";
  const char* domain = "glib";
  for (gsize i = 0; i < n_fields; ++i) {
    if (std::string_view(fields[i].key) == "MESSAGE" && fields[i].length < 0) message = static_cast<const char*>(fields[i].value);
    if (std::string_view(fields[i].key) == "GLIB_DOMAIN" && fields[i].length < 0) domain = static_cast<const char*>(fields[i].value);
  }
  log::Level lvl = log::Level::Debug;
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) lvl = log::Level::Error;
  else if (level & G_LOG_LEVEL_WARNING) lvl = log::Level::Warn;
  else if (level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) lvl = log::Level::Info;
  log::write(lvl, "glib", message, {{"domain", domain}});
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

Status run(ShellOptions options, ShellHooks hooks) {
  // Under Xvfb the DMA-BUF renderer is slow to first paint and heavy; the software path is the sane default.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_log_set_writer_func(forward_glib_log, nullptr, nullptr);
  auto shell = std::make_unique<Shell>(std::move(options), std::move(hooks));
  if (auto built = shell->build(); !built) return built;
  shell->run_loop();
  // No shutdown code: tasks, threads and sockets end with the process.
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace korvik::shell::gtk
