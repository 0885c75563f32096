#include "shell/gtk/shell_window.hpp"

#include "shell/gtk/desktop.hpp"
#include "shell/gtk/gtk_app.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/page_background.hpp"
#include "shell/gtk/window_icon.hpp"
#include "support/log.hpp"

namespace korvik::shell::gtk {
namespace {

// GDK 3 on X11 reports full screen and minimised in its window state but leaves "kept above" out, so that
// one is read from the window manager's list of the window's states. Elsewhere GDK's own bit is the answer.
bool kept_above(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr) return false;
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  if (!gdk_property_get(window, gdk_atom_intern_static_string("_NET_WM_STATE"),
                        gdk_atom_intern_static_string("ATOM"), 0, 1024, FALSE, &type, &format, &length,
                        &data)) {
    return (gdk_window_get_state(window) & GDK_WINDOW_STATE_ABOVE) != 0;
  }
  const GdkAtom above = gdk_atom_intern_static_string("_NET_WM_STATE_ABOVE");
  bool found = false;
  const auto* atoms = reinterpret_cast<const GdkAtom*>(data);
  for (gint i = 0; data != nullptr && i < length / static_cast<gint>(sizeof(GdkAtom)); ++i) {
    if (atoms[i] == above) found = true;
  }
  g_free(data);
  return found;
}

}  // namespace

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
  asked_ = WindowSettings{.fullscreen = false,
                          .decorations = wc.decorations,
                          .always_on_top = wc.always_on_top,
                          .skip_taskbar = wc.skip_taskbar,
                          .resizable = wc.resizable};
  if (auto icon = load_window_icon()) gtk_window_set_icon(window, icon.get());
  paint_page_background(GTK_WIDGET(window));
  gtk_container_add(GTK_CONTAINER(window), content);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
  gtk_widget_add_events(GTK_WIDGET(window), GDK_PROPERTY_CHANGE_MASK);
  g_signal_connect(window, "property-notify-event", G_CALLBACK(on_property_notify), this);
  g_signal_connect(window, "grab-broken-event", G_CALLBACK(on_grab_broken), this);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), this);
  return window;
}

gboolean ShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto& app = static_cast<ShellWindow*>(self)->app_;
  if (app.showing_crash_screen()) return FALSE;
  const auto& close_requested = app.hooks().close_requested;
  // TRUE keeps the window open.
  return close_requested && !close_requested(app);
}

void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  window->app_.on_window_destroyed();
  window->state_changed_.notify_all();
}

gboolean ShellWindow::on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  auto state = event->new_window_state;
  {
    std::lock_guard lock(window->state_mutex_);
    window->fullscreen_.store(state & GDK_WINDOW_STATE_FULLSCREEN);
  }
  window->state_changed_.notify_all();
  window->maximized_ = state & GDK_WINDOW_STATE_MAXIMIZED;
  window->minimized_ = state & GDK_WINDOW_STATE_ICONIFIED;
  window->always_on_top_ = kept_above(widget);
  window->reported_ = ReportedWindowState{.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0,
                                          .above = window->always_on_top_,
                                          .iconified = (state & GDK_WINDOW_STATE_ICONIFIED) != 0,
                                          .elsewhere = on_other_desktop(widget)};
  window->relock_if_undone();
  return FALSE;
}

gboolean ShellWindow::on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  GdkWindow* surface = gtk_widget_get_window(widget);
  GdkMonitor* monitor = surface != nullptr
                            ? gdk_display_get_monitor_at_window(gtk_widget_get_display(widget), surface)
                            : nullptr;
  bool covers = false;
  if (monitor != nullptr) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    covers = event->width == area.width && event->height == area.height;
  }
  {
    std::lock_guard lock(window->state_mutex_);
    window->covers_monitor_.store(covers);
  }
  window->state_changed_.notify_all();
  if (covers && window->asked_.fullscreen && !window->asked_.resizable)
    window->apply_resizable(GTK_WINDOW(widget));
  return FALSE;
}

// A change of "kept above" alone comes as a change of the window manager's state list, and a move to another
// desktop as a change of the window's desktop, with no window-state event.
gboolean ShellWindow::on_property_notify(GtkWidget* widget, GdkEventProperty* event, gpointer self) {
  const bool state = event->atom == gdk_atom_intern_static_string("_NET_WM_STATE");
  const bool desktop = event->atom == gdk_atom_intern_static_string("_NET_WM_DESKTOP");
  if (!state && !desktop) return FALSE;
  auto* window = static_cast<ShellWindow*>(self);
  window->always_on_top_ = kept_above(widget);
  window->reported_.above = window->always_on_top_;
  window->reported_.elsewhere = on_other_desktop(widget);
  window->relock_if_undone();
  return FALSE;
}

void ShellWindow::hold_keyboard_if_wanted() {
  GtkWindow* window = app_.gtk_window();
  GdkWindow* surface = window != nullptr ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  const bool wanted = surface != nullptr && !app_.is_closed() && wants_keyboard(asked_, reported_) &&
                      gdk_window_is_viewable(surface);
  if (wanted == keyboard_held_) return;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
  if (!wanted) {
    gdk_seat_ungrab(seat);
    keyboard_held_ = false;
    return;
  }
  // Another client's grab (a menu already open) makes this fail; the next state change or focus tries again.
  keyboard_held_ = gdk_seat_grab(seat, surface, GDK_SEAT_CAPABILITY_KEYBOARD, TRUE, nullptr, nullptr, nullptr,
                                 nullptr) == GDK_GRAB_SUCCESS;
  if (!keyboard_held_) log::warn(log::target::shell, "No se pudo retener el teclado en modo estricto");
}

gboolean ShellWindow::on_grab_broken(GtkWidget*, GdkEventGrabBroken* event, gpointer self) {
  if (event->keyboard) static_cast<ShellWindow*>(self)->keyboard_held_ = false;
  return FALSE;
}

gboolean ShellWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self) {
  static_cast<ShellWindow*>(self)->hold_keyboard_if_wanted();
  return FALSE;
}

void ShellWindow::relock_if_undone() {
  hold_keyboard_if_wanted();
  if (!lockdown_undone(asked_, reported_)) return;
  auto delay = pacer_.on_undone(RestorePacer::Clock::now());
  if (!delay) return;  // one is pending already
  g_timeout_add(
      static_cast<guint>(delay->count()),
      [](gpointer self) -> gboolean {
        static_cast<ShellWindow*>(self)->restore_lockdown();
        return G_SOURCE_REMOVE;
      },
      this);
}

// Asks again for every strict setting (the window manager may have dropped more than it reported) and brings
// the window back to the front of the current desktop.
void ShellWindow::restore_lockdown() {
  GtkWindow* window = app_.gtk_window();
  // The window may have left strict (an adult did) or been put right by the window manager meanwhile.
  const bool needed = window != nullptr && !app_.is_closed() && lockdown_undone(asked_, reported_);
  pacer_.on_checked(RestorePacer::Clock::now(), needed);
  if (!needed) return;
  log::warn(log::target::shell, "El gestor de ventanas deshizo el bloqueo estricto: se restablece");
  move_to_current_desktop(window);
  gtk_window_deiconify(window);
  gtk_window_set_decorated(window, asked_.decorations);
  apply_resizable(window);
  gtk_window_set_skip_taskbar_hint(window, asked_.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, asked_.skip_taskbar);
  gtk_window_set_keep_above(window, asked_.always_on_top);
  gtk_window_fullscreen(window);
  gtk_window_present(window);
}

void ShellWindow::wait_for_fullscreen(bool on, std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_mutex_);
  state_changed_.wait_for(lock, timeout, [&] {
    return (fullscreen_.load() == on && (!on || covers_monitor_.load())) || app_.is_closed();
  });
}

Status ShellWindow::apply(const char* what, std::function<void(GtkWindow*)> change) {
  return call_on_main<void>([this, what, change = std::move(change)]() -> Status {
    GtkWindow* window = app_.gtk_window();
    if (window == nullptr || app_.is_closed()) {
      return fail(std::string("no se pudo cambiar ") + what + ": la ventana principal ya no existe");
    }
    change(window);
    // The last of strict's settings may be asked for after the window manager's reports came in.
    relock_if_undone();
    return {};
  });
}

// GTK fixes a non-resizable window at the size it has when asked, and the window manager keeps a window with
// a fixed size at that size even in full screen: a window fixed before its full-screen size arrived would
// stay a full-screen window that does not cover the screen, the desktop showing around it.
void ShellWindow::apply_resizable(GtkWindow* window) {
  const bool fixed = !asked_.resizable && (!asked_.fullscreen || covers_monitor_.load());
  gtk_window_set_resizable(window, !fixed);
}

Status ShellWindow::set_fullscreen(bool on) {
  auto changed = apply("pantalla completa", [this, on](GtkWindow* w) {
    asked_.fullscreen = on;
    if (on) apply_resizable(w);  // free to grow until the full-screen size arrives
    on ? gtk_window_fullscreen(w) : gtk_window_unfullscreen(w);
  });
  if (!changed) return changed;
  // The window manager applies full screen asynchronously, the state first and the new size after it.
  // Settings that follow must see the final geometry: a window made non-resizable before its full-screen size
  // arrived keeps its old size as a fixed size, and stays a full-screen window that does not cover the
  // screen. So wait briefly for both. The main thread never waits here: only calls from worker threads do.
  if (!on_main_thread()) wait_for_fullscreen(on, std::chrono::milliseconds(1500));
  return {};
}

Status ShellWindow::set_decorations(bool on) {
  return apply("los bordes", [this, on](GtkWindow* w) {
    asked_.decorations = on;
    gtk_window_set_decorated(w, on);
  });
}

Status ShellWindow::set_always_on_top(bool on) {
  return apply("siempre encima", [this, on](GtkWindow* w) {
    asked_.always_on_top = on;
    gtk_window_set_keep_above(w, on);
  });
}

Status ShellWindow::set_skip_taskbar(bool on) {
  return apply("la barra de tareas", [this, on](GtkWindow* w) {
    asked_.skip_taskbar = on;
    gtk_window_set_skip_taskbar_hint(w, on);
    gtk_window_set_skip_pager_hint(w, on);
  });
}

Status ShellWindow::set_resizable(bool on) {
  return apply("el tamaño ajustable", [this, on](GtkWindow* w) {
    asked_.resizable = on;
    apply_resizable(w);
  });
}

}  // namespace korvik::shell::gtk
