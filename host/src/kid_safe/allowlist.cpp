/*
 * Decides whether a web address matches scheme/host/path patterns. url_allowed parses the address,
 * rebuilds it through normalized_address, and splits it with the same split_pattern used on each
 * pattern. It then compares scheme exactly, host by host_matches and path by path_matches.
 * Patterns are split again on every check. clean_allowlist filters stored candidates and falls
 * back to default_allowlist, which builds its patterns from build settings plus a space-separated
 * list of extra origins.
 */
#include "kid_safe/allowlist.hpp"

#include <algorithm>
#include <cstdint>

#include "config/build_settings.hpp"
#include "support/url/url.hpp"
#include "support/utf8.hpp"

namespace korvik::kid_safe {
namespace {

// The views point into the text given to split_pattern, so that text must outlive the Split.
// url_allowed keeps *normalized alive for the whole search.
struct Split {
  std::string_view scheme;
  std::string_view host;
  std::string_view path;
};

// scheme "://" host ["/" ...]; a rest without "/" has the path "/".
std::optional<Split> split_pattern(std::string_view text) {
  const auto separator = text.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  Split out;
  out.scheme = text.substr(0, separator);
  const std::string_view rest = text.substr(separator + 3);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) {
    out.host = rest;
    out.path = "/";
  } else {
    out.host = rest.substr(0, slash);
    out.path = rest.substr(slash);
  }
  return out;
}

bool host_matches(std::string_view host, std::string_view pattern) {
  // "*.a.org" admits "a.org" and "b.a.org" but not "ba.org", because the byte just before the
  // matched suffix must be a dot.
  if (pattern.starts_with("*.")) {
    // The rest is taken literally, stars included.
    const std::string_view domain = pattern.substr(2);
    if (host == domain) return true;
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
  }
  const auto star = pattern.find('*');
  if (star == std::string_view::npos) return host == pattern;
  const std::string_view prefix = pattern.substr(0, star);
  const std::string_view suffix = pattern.substr(star + 1);
  if (suffix.find('*') != std::string_view::npos) return false;
  // The size check keeps prefix and suffix from overlapping: pattern "a*a" needs at least two
  // bytes, so host "a" fails. A pattern with a second star matches nothing.
  return host.size() >= prefix.size() + suffix.size() && host.starts_with(prefix) && host.ends_with(suffix);
}

bool path_matches(std::string_view path, std::string_view pattern) {
  if (pattern.ends_with('*')) return path.starts_with(pattern.substr(0, pattern.size() - 1));
  return path == pattern;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::optional<std::string> normalized_address(std::string_view address) {
  auto url = url::parse(address);
  if (!url || !url->host || url->host->empty()) return std::nullopt;
  std::string out;
  out.reserve(url->scheme.size() + 3 + url->host->size() + url->path.size() +
              (url->query ? url->query->size() + 1 : 0));
  out += url->scheme;
  out += "://";
  out += *url->host;
  out += url->path;
  if (url->query) {
    out += '?';
    out += *url->query;
  }
  return out;
}

namespace {

bool split_matches(const Split& address, std::string_view pattern) {
  const auto wanted = split_pattern(pattern);
  if (!wanted) return false;
  return address.scheme == wanted->scheme && host_matches(address.host, wanted->host) &&
         path_matches(address.path, wanted->path);
}

}  // namespace

bool pattern_matches(std::string_view normalized, std::string_view pattern) {
  const auto address = split_pattern(normalized);
  return address && split_matches(*address, pattern);
}

bool url_allowed(std::string_view address, std::span<const std::string> patterns) {
  if (patterns.empty()) return false;
  const auto normalized = normalized_address(address);
  if (!normalized) return false;
  const auto split = split_pattern(*normalized);
  if (!split) return false;
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return split_matches(*split, pattern); });
}

std::vector<std::string> default_allowlist() {
  const std::string product(build::product_host);
  std::vector<std::string> patterns{
      "https://" + product + "/*",
      "https://*." + product + "/*",
      "wss://" + std::string(build::realtime_service_prefix) + "*." +
          std::string(build::realtime_hosting_domain) + "/*",
      "https://" + std::string(build::google_sign_in_host) + "/*",
      "https://" + std::string(build::apple_sign_in_host) + "/*",
  };
  // Origins of lesson media and games outside the product's domain (the local stand-in in development
  // builds): an embedded game's frame is a page load too.
  std::string_view extra = build::allowlist_extra_origins;
  while (!extra.empty()) {
    const auto space = extra.find(' ');
    const auto origin = extra.substr(0, space);
    if (!origin.empty()) patterns.push_back(std::string(origin) + "/*");
    extra = space == std::string_view::npos ? std::string_view{} : extra.substr(space + 1);
  }
  return patterns;
}

CleanedAllowlist clean_allowlist(std::span<const std::string> candidates) {
  CleanedAllowlist out;
  for (const auto& candidate : candidates) {
    const std::string_view trimmed = utf8::trim_white_space(candidate);
    if (!trimmed.empty() && is_ascii(trimmed) && trimmed.find("://") != std::string_view::npos) {
      out.patterns.emplace_back(trimmed);
    } else {
      ++out.dropped;
    }
  }
  // The fallback keeps the list non-empty. dropped still counts every rejected candidate.
  if (out.patterns.empty()) out.patterns = default_allowlist();
  return out;
}

}  // namespace korvik::kid_safe
