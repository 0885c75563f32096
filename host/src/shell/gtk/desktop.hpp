#pragma once
// The window manager's desktops (X11 workspaces). Kept apart from the window code because Xlib's headers
// define names (Status, None, Bool) that clash with ours.
#include <gtk/gtk.h>

namespace korvik::shell::gtk {

// True when the window manager keeps the window on a desktop other than the one shown. A window on every
// desktop, or a display without desktops, is never elsewhere.
bool on_other_desktop(GtkWidget* widget);

// Brings the window to the desktop shown. Presenting it alone would make the window manager switch the screen
// to the window's desktop, away from whatever was shown there.
void move_to_current_desktop(GtkWindow* window);

}  // namespace korvik::shell::gtk
