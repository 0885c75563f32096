#pragma once
// The app's own origin (korvik://localhost): every request is answered from the asset table with the content
// security policy, its content type and no caching; anything else under the scheme is "not found".
#include <webkit2/webkit2.h>

namespace korvik::shell::gtk {

class GtkApp;

// Registers the scheme on `context` as secure and CORS-enabled. Before the first page loads.
void register_asset_scheme(WebKitWebContext* context, GtkApp& app);

}  // namespace korvik::shell::gtk
