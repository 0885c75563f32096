#include "shell/gtk/shell_window.hpp"

#include "shell/gtk/gtk_app.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/page_background.hpp"
#include "shell/gtk/window_icon.hpp"

namespace korvik::shell::gtk {

GtkWindow* ShellWindow::create(const WindowConfig& wc, GtkWidget* content) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, wc.title.c_str());
  gtk_window_set_default_size(window, wc.width, wc.height);
  GdkGeometry hints{};
  hints.min_width = wc.min_width;
  hints.min_height = wc.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (wc.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, wc.resizable);
  gtk_window_set_decorated(window, wc.decorations);
  gtk_window_set_keep_above(window, wc.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, wc.skip_taskbar);
  if (auto icon = load_window_icon()) gtk_window_set_icon(window, icon.get());
  paint_page_background(GTK_WIDGET(window));
  gtk_container_add(GTK_CONTAINER(window), content);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
  return window;
}

gboolean ShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto& app = static_cast<ShellWindow*>(self)->app_;
  const auto& close_requested = app.hooks().close_requested;
  // TRUE keeps the window open.
  return close_requested && !close_requested(app);
}

void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  window->app_.on_window_destroyed();
  window->state_changed_.notify_all();
}

gboolean ShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  auto state = event->new_window_state;
  {
    std::lock_guard lock(window->state_mutex_);
    window->fullscreen_.store(state & GDK_WINDOW_STATE_FULLSCREEN);
  }
  window->state_changed_.notify_all();
  window->maximized_ = state & GDK_WINDOW_STATE_MAXIMIZED;
  window->minimized_ = state & GDK_WINDOW_STATE_ICONIFIED;
  window->always_on_top_ = state & GDK_WINDOW_STATE_ABOVE;
  return FALSE;
}

void ShellWindow::wait_for_fullscreen(bool on, std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_mutex_);
  state_changed_.wait_for(lock, timeout, [&] { return fullscreen_.load() == on || app_.is_closed(); });
}

Status ShellWindow::apply(const char* what, std::function<void(GtkWindow*)> change) {
  return call_on_main<void>([this, what, change = std::move(change)]() -> Status {
    GtkWindow* window = app_.gtk_window();
    if (window == nullptr || app_.is_closed()) {
      return fail(std::string("no se pudo cambiar ") + what + ": la ventana principal ya no existe");
    }
    change(window);
    return {};
  });
}

Status ShellWindow::set_fullscreen(bool on) {
  auto changed = apply("pantalla completa",
                       [on](GtkWindow* w) { on ? gtk_window_fullscreen(w) : gtk_window_unfullscreen(w); });
  if (!changed) return changed;
  // The window manager applies full screen asynchronously. Settings that follow (a non-resizable window keeps
  // its current size) must see the final geometry, so wait briefly for the confirmation. The main thread
  // never waits here: only calls from worker threads do.
  if (!on_main_thread()) wait_for_fullscreen(on, std::chrono::milliseconds(1500));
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

}  // namespace korvik::shell::gtk
