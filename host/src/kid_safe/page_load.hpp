#pragma once
// The decision for a navigation that is about to start. The page-load hook looks up KidSafeState, tries its
// lock once, copies mode and allowlist, releases the lock and asks this function; a refused address is
// cancelled before it loads instead of being undone afterwards.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kid_safe/mode.hpp"
#include "shell/app_handle.hpp"
#include "shell/webview.hpp"

namespace korvik::kid_safe {

// Allow without a check when no mode or Off is applied. Otherwise the app's own origin and the webview's
// initial about:blank are always allowed, and anything else must pass the allowlist; a refused address logs
// the warning "kid_safe: URL bloqueada por allowlist", sends a UrlBlocked event and is cancelled.
// Runs on the main thread: it never waits and must not be called with the lock held.
shell::PageLoadDecision page_load_decision(shell::AppHandle& app, std::optional<KidSafeMode> mode,
                                           const std::vector<std::string>& allowlist, std::string_view url);

// The app's own pages and the initial empty document, which no allowlist has to name.
bool is_app_internal_address(std::string_view url);

}  // namespace korvik::kid_safe
