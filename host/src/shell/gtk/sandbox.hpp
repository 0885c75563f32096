#pragma once
// Puts the web process in WebKit's sandbox when this system can run it. Must run before the first web
// process starts.
#include <webkit2/webkit2.h>

namespace korvik::shell::gtk {

void configure_sandbox(WebKitWebContext* context);

}  // namespace korvik::shell::gtk
