#pragma once
// The allowlist: which web addresses a child may reach while a kid-safe mode is on.
//
// A pattern is scheme "://" host-pattern [path-pattern]. The host pattern is "*.D" (D and any subdomain of
// D), a text with one "*" standing for any run of characters, or an exact host; the path pattern matches a
// prefix when it ends in "*", otherwise exactly. Addresses are compared in their parsed, normalized form;
// patterns as they were stored. Everything is byte for byte and case-sensitive.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvik::kid_safe {

// scheme "://" host path ["?" query] of the parsed address: port, user info and fragment left out. Nothing
// when the address does not parse as an absolute URL or has no host (an empty host counts as none).
std::optional<std::string> normalized_address(std::string_view address);

// Whether one pattern admits a normalized address.
bool pattern_matches(std::string_view normalized, std::string_view pattern);

// The URL check: true when some pattern admits the address. An empty list admits nothing.
bool url_allowed(std::string_view address, std::span<const std::string> patterns);

// The five patterns of the build profile: the product's site and its subdomains, every deployment of the
// realtime service, and the Google and Apple sign-in hosts.
std::vector<std::string> default_allowlist();

struct CleanedAllowlist {
  std::vector<std::string> patterns;  // never empty: the default allowlist when no candidate was usable
  std::size_t dropped = 0;
};

// Trims Unicode white space at both ends of each candidate and keeps it when it is non-empty, plain ASCII and
// contains "://". Kept candidates keep their order.
CleanedAllowlist clean_allowlist(std::span<const std::string> candidates);

}  // namespace korvik::kid_safe
