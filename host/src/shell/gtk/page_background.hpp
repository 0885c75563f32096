#pragma once
// The web UI's own background colour, shown by the window and the web view before the page has painted, so
// the first frames are never a white or black flash.
#include <gtk/gtk.h>

namespace korvik::shell::gtk {

/** The page background as GDK sees it (the web UI's `--korvik-bg`). */
GdkRGBA page_background();

/** Gives a widget (the top-level window) the page background through its style context, and its native
 * window the same colour as background pixel once realised. */
void paint_page_background(GtkWidget* widget);

}  // namespace korvik::shell::gtk
