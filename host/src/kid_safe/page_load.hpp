#pragma once
// The decision for a navigation that is about to happen. The page-load hook reads the published snapshot of
// KidSafeState (it never takes the lock) and asks this module; a refused address is cancelled before the page
// changes instead of being undone afterwards.
#include <string_view>

#include "kid_safe/kid_safe_state.hpp"
#include "shell/app_handle.hpp"
#include "shell/webview.hpp"

namespace korvik::kid_safe {

enum class NavigationVerdict {
  Allow,
  NotAllowlisted,  // the address passes no allowlist pattern
  LeavesApp,       // the main frame would leave the app's own origin (the allowlist does not matter there)
};

// Pure. Without a mode, or in Off, everything is allowed. In Soft and Strict:
// - a navigation whose frame is not known yet (the request stage, main frame or subframe) is allowed for the
//   app's own pages, the empty document and what the allowlist admits;
// - the main frame's new document must be one of the app's own pages: the window never shows anything else,
//   so it keeps its bridge, its adult gate and its events. Reloads and history steps inside the app stay
//   allowed; allowlisted sites are for subframes (an enrichment).
NavigationVerdict navigation_verdict(const KidSafeSnapshot& snapshot, std::string_view url,
                                     shell::NavigationFrame frame);

// navigation_verdict, performed: a refusal logs a warning, sends the UrlBlocked event with the URL and
// answers Cancel. Runs on the main thread; never waits.
shell::PageLoadDecision page_load_decision(shell::AppHandle& app, const KidSafeSnapshot& snapshot,
                                           std::string_view url, shell::NavigationFrame frame);

// The app's own pages: the app's scheme and host, no port, any path, query or fragment.
bool is_app_page_address(std::string_view url);

}  // namespace korvik::kid_safe
