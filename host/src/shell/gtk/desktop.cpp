#include "shell/gtk/desktop.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace korvik::shell::gtk {

bool on_other_desktop(GtkWidget* widget) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return false;
  constexpr guint32 kAllDesktops = 0xFFFFFFFF;
  const guint32 desktop = gdk_x11_window_get_desktop(window);
  if (desktop == kAllDesktops) return false;
  return desktop != gdk_x11_screen_get_current_desktop(gdk_window_get_screen(window));
#else
  (void)widget;
  return false;
#endif
}

void move_to_current_desktop(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface != nullptr && GDK_IS_X11_WINDOW(surface)) gdk_x11_window_move_to_current_desktop(surface);
#else
  (void)window;
#endif
}

}  // namespace korvik::shell::gtk
