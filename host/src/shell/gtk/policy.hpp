#pragma once
// What the web view may do on its own: navigations go through the host's page-load hook, new windows and new
// web views are refused, permission requests follow the shell core's rule, no context menu is ever shown and
// the page's window.close() goes through the same close decision as the window manager's.
#include <webkit2/webkit2.h>

namespace korvik::shell::gtk {

class GtkApp;

// Connects the view's policy signals.
void connect_policies(WebKitWebView* view, GtkApp& app);

}  // namespace korvik::shell::gtk
