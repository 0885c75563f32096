#pragma once
// The main window: the core's Window (the five kid-safe settings, callable from any thread), the window
// manager's reported state, and the window's own signals (close request, destruction, state changes).
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "shell/app_config.hpp"
#include "shell/kiosk.hpp"
#include "shell/window.hpp"

namespace korvik::shell::gtk {

class GtkApp;

class ShellWindow final : public Window {
 public:
  ShellWindow(GtkApp& app, std::string label) : app_(app), label_(std::move(label)) {}

  // Creates the toplevel around `content` as the configuration says and connects its signals. Main thread.
  GtkWindow* create(const WindowConfig& config, GtkWidget* content);

  std::string label() const override { return label_; }
  Status set_fullscreen(bool on) override;
  Status set_decorations(bool on) override;
  Status set_always_on_top(bool on) override;
  Status set_skip_taskbar(bool on) override;
  Status set_resizable(bool on) override;

  // What the window manager last reported.
  bool fullscreen() const { return fullscreen_.load(); }
  bool maximized() const { return maximized_; }
  bool minimized() const { return minimized_; }
  bool always_on_top() const { return always_on_top_; }

  // The settings last asked for through the five setters; the truth the lockdown is restored to. Main thread.
  const WindowSettings& asked() const { return asked_; }
  bool asks_strict() const { return is_strict_window(asked_); }
  // Puts the asked-for lockdown back soon, when the window manager shows it undone. Main thread.
  void relock_if_undone();

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_property_notify(GtkWidget*, GdkEventProperty* event, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);

  Status apply(const char* what, std::function<void(GtkWindow*)> change);
  // Makes the window resizable or fixed as asked; a full-screen window is fixed only once it has its
  // monitor's size. Main thread.
  void apply_resizable(GtkWindow* window);
  void restore_lockdown();
  // Takes or lets go of the keyboard as the core decides. Main thread.
  void hold_keyboard_if_wanted();
  static gboolean on_grab_broken(GtkWidget*, GdkEventGrabBroken*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self);
  // Waits until the window manager reports the full-screen state `on` and, going full screen, has given the
  // window its monitor's size (or the timeout passes).
  void wait_for_fullscreen(bool on, std::chrono::milliseconds timeout);

  GtkApp& app_;
  std::string label_;
  std::atomic<bool> fullscreen_{false};
  // The window's last configured size is its monitor's.
  std::atomic<bool> covers_monitor_{false};
  std::mutex state_mutex_;
  std::condition_variable state_changed_;
  bool maximized_ = false;
  bool minimized_ = false;
  bool always_on_top_ = false;
  // Main thread only.
  WindowSettings asked_;
  ReportedWindowState reported_;
  RestorePacer pacer_;
  bool keyboard_held_ = false;
};

}  // namespace korvik::shell::gtk
