#pragma once
// What happens when the web process ends under the page: the entry page is loaded again (the window and the
// mode stay as they are; the page asks for its mode again as it starts), and a page that keeps crashing gets
// a local error screen from which an adult can close the app.
#include <webkit2/webkit2.h>

namespace korvik::shell::gtk {

class GtkApp;

void connect_crash_recovery(WebKitWebView* view, GtkApp& app);

// Replaces the view with the local error screen and lets the window close. Main thread.
void show_crash_screen(GtkApp& app);

}  // namespace korvik::shell::gtk
