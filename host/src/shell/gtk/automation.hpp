#pragma once
// Driving the app with WebKitWebDriver (the end-to-end tests' `--automation`): the session drives the one
// existing view; it never gets a window of its own.
#include <webkit2/webkit2.h>

namespace korvik::shell::gtk {

class GtkApp;

void enable_automation(WebKitWebContext* context, GtkApp& app);

}  // namespace korvik::shell::gtk
