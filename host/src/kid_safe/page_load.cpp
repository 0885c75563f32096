#include "kid_safe/page_load.hpp"

#include "kid_safe/allowlist.hpp"
#include "kid_safe/event.hpp"
#include "shell/app_config.hpp"
#include "support/log.hpp"
#include "support/url/url.hpp"

namespace korvik::kid_safe {

bool is_app_internal_address(std::string_view url) {
  const auto parsed = url::parse(url);
  if (!parsed) return false;
  if (parsed->scheme == shell::kAppScheme) return parsed->host == shell::kAppHost && !parsed->port;
  // about:blank, with any fragment, but nothing else under about:.
  return parsed->scheme == "about" && parsed->opaque_path && parsed->path == "blank" && !parsed->query;
}

shell::PageLoadDecision page_load_decision(shell::AppHandle& app, std::optional<KidSafeMode> mode,
                                           const std::vector<std::string>& allowlist, std::string_view url) {
  if (!is_locked_down(mode)) return shell::PageLoadDecision::Allow;
  if (is_app_internal_address(url) || url_allowed(url, allowlist)) return shell::PageLoadDecision::Allow;

  log::warn(log::target::lib, "kid_safe: URL bloqueada por allowlist",
            {{"url", url}, {"mode", wire_name(*mode)}});
  emit_kid_safe_event(app, KidSafeEventType::UrlBlocked, *mode, Json{{"url", std::string(url)}});
  return shell::PageLoadDecision::Cancel;
}

}  // namespace korvik::kid_safe
