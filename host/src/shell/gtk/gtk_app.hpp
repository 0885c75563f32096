#pragma once
// The GTK application object: the core's AppHandle and the plugins' host, owning the one window, its web view
// and the state the concern files (window, asset scheme, bridge, policies, automation) share. Built once on
// the main thread; lives until the process ends.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/asset_table.hpp"
#include "shell/call_routing.hpp"
#include "shell/event_queue.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/shell_window.hpp"
#include "shell/hooks.hpp"
#include "shell/webview.hpp"
#include "support/runtime.hpp"

namespace korvik::shell::gtk {

class GtkApp;

class ShellWebview final : public Webview {
 public:
  explicit ShellWebview(GtkApp& app) : app_(app) {}
  std::string label() const override { return "main"; }
  std::string url() const override;
  Window& window() override;
  Status eval(std::string script) override;

 private:
  GtkApp& app_;
};

class GtkApp final : public AppHandle, public PluginHost {
 public:
  GtkApp(ShellOptions options, ShellHooks hooks);

  // Creates the web context, the view and the window and loads the entry page. Fails without a display.
  Status build();

  // AppHandle
  Status emit_json(std::string_view event, std::string payload_json) override;
  Window* get_window(std::string_view label) override {
    return label == window_.label() ? &window_ : nullptr;
  }
  StateRegistry& states() override { return states_; }
  boost::asio::any_io_executor executor() override { return runtime_.executor(); }
  Clock& clock() override { return *real_clock(); }
  Status open_url(std::string_view url) override;
  Status request_exit() override {
    // From an idle callback, so the command that asked still gets its answer out first.
    g_idle_add(
        [](gpointer) -> gboolean {
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
    return {};
  }

  // PluginHost
  AppHandle& app() override { return *this; }
  const AppConfig& config() override { return options_.config; }
  Result<Json> window_operation(std::string_view label, std::string_view operation,
                                const Json& args) override;
  void exit(int code) override;
  void restart() override;

  // Shared with the concern files; main thread only unless said otherwise.
  const ShellOptions& options() const { return options_; }
  const ShellHooks& hooks() const { return hooks_; }
  const AssetTable& assets() const { return options_.assets ? *options_.assets : AssetTable::embedded(); }
  ShellWindow& shell_window() { return window_; }
  ShellWebview& webview() { return webview_; }
  GtkWindow* gtk_window() const { return window_widget_; }
  WebKitWebView* view() const { return view_; }
  bool is_closed() const { return closed_.load(); }  // any thread
  // True when the view shows a page of the app's own origin.
  bool current_page_is_app() const;
  // Routes one call from the page (already past the bridge's origin check) and answers it exactly once.
  void handle_call(std::string name, Json args, CommandResponder respond);
  // After a crash loop the window shows the local error screen and closes without asking. Main thread.
  bool showing_crash_screen() const { return crash_screen_; }
  void enter_crash_screen() { crash_screen_ = true; }
  // Called when the window is destroyed: nothing may touch the widgets afterwards.
  void on_window_destroyed();

 private:
  void schedule_event_drain();
  void drain_events();

  ShellOptions options_;
  ShellHooks hooks_;
  Runtime runtime_;
  StateRegistry states_;
  EventQueue events_;
  ShellWindow window_;
  ShellWebview webview_;
  PluginGroup core_plugins_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> drain_scheduled_{false};
  bool crash_screen_ = false;

  GtkWindow* window_widget_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
};

}  // namespace korvik::shell::gtk
