#pragma once
// The locked window's defaults in the view: downloads, printing, file and colour choosers, drops from other
// programs, notifications and the page's Fullscreen API, each answered as the shell core decides.
#include <webkit2/webkit2.h>

namespace korvik::shell::gtk {

class GtkApp;

// Connects the handlers to the web context (downloads) and the view (everything else).
void connect_kiosk(WebKitWebContext* context, WebKitWebView* view, GtkApp& app);

}  // namespace korvik::shell::gtk
