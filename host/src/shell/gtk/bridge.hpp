#pragma once
// The command bridge between the page and the host: a script-message handler with replies in an isolated
// script world, its relay there and the page's API object (window.__KORVIK__) in the page's world, both only
// in the top frame of the app's own origin; events go the other way in batches.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "shell/event_queue.hpp"
#include "support/glib_ptr.hpp"
#include "support/result.hpp"

namespace korvik::shell::gtk {

class GtkApp;

// The isolated world the relay and the handler live in.
inline constexpr const char* kBridgeWorld = "korvik-bridge";

// A content manager carrying the bridge; calls go to `app`. Fails when the handler cannot be registered.
Result<GObjectPtr<WebKitUserContentManager>> make_bridge_content(GtkApp& app);

// Hands a batch of events to the page's listeners. Only the app's own page gets events.
void deliver_events(GtkApp& app, const std::vector<QueuedEvent>& batch);

}  // namespace korvik::shell::gtk
