#include "kid_safe/page_load.hpp"

#include "kid_safe/allowlist.hpp"
#include "kid_safe/event.hpp"
#include "shell/app_config.hpp"
#include "support/log.hpp"
#include "support/url/url.hpp"

namespace korvik::kid_safe {
namespace {

// about:blank, with any fragment, but nothing else under about: (a frame's first, empty document).
bool is_empty_document(const url::Url& parsed) {
  return parsed.scheme == "about" && parsed.opaque_path && parsed.path == "blank" && !parsed.query;
}

bool is_app_page(const url::Url& parsed) {
  return parsed.scheme == shell::kAppScheme && parsed.host == shell::kAppHost && !parsed.port;
}

}  // namespace

bool is_app_page_address(std::string_view url) {
  const auto parsed = url::parse(url);
  return parsed && is_app_page(*parsed);
}

NavigationVerdict navigation_verdict(const KidSafeSnapshot& snapshot, std::string_view url,
                                     shell::NavigationFrame frame) {
  if (!is_locked_down(snapshot.mode)) return NavigationVerdict::Allow;
  const auto parsed = url::parse(url);
  if (frame == shell::NavigationFrame::Main) {
    return parsed && is_app_page(*parsed) ? NavigationVerdict::Allow : NavigationVerdict::LeavesApp;
  }
  if (parsed && (is_app_page(*parsed) || is_empty_document(*parsed))) return NavigationVerdict::Allow;
  return url_allowed(url, snapshot.allowlist) ? NavigationVerdict::Allow : NavigationVerdict::NotAllowlisted;
}

shell::PageLoadDecision page_load_decision(shell::AppHandle& app, const KidSafeSnapshot& snapshot,
                                           std::string_view url, shell::NavigationFrame frame) {
  const NavigationVerdict verdict = navigation_verdict(snapshot, url, frame);
  if (verdict == NavigationVerdict::Allow) return shell::PageLoadDecision::Allow;

  const KidSafeMode mode = *snapshot.mode;  // a refusal needs a locked-down mode
  if (verdict == NavigationVerdict::NotAllowlisted) {
    log::warn(log::target::lib, "kid_safe: URL bloqueada por allowlist",
              {{"url", url}, {"mode", wire_name(mode)}});
  } else {
    log::warn(log::target::lib, "kid_safe: URL bloqueada: la ventana principal no sale de la app",
              {{"url", url}, {"mode", wire_name(mode)}});
  }
  emit_kid_safe_event(app, KidSafeEventType::UrlBlocked, mode, Json{{"url", std::string(url)}});
  return shell::PageLoadDecision::Cancel;
}

}  // namespace korvik::kid_safe
