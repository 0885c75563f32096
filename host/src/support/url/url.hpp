#pragma once
// A URL parser and serializer after the WHATWG URL Standard (the basic URL parser, without state overrides).
// Input is UTF-8; bytes that are not valid UTF-8 are read as U+FFFD, as a browser would have decoded them.
// Parsing never throws and never reads outside its input: anything the parser cannot accept is "no URL".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvik::url {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;    // serialized host: domain, IPv4 dotted, "[IPv6]", opaque host or ""
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default port
  // The path, serialized. A list path is kept as its segments each preceded by "/" ("" is the empty list,
  // "/" the list with one empty segment); an opaque path is kept as its text.
  std::string path;
  bool opaque_path = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;

  // The URL serializer.
  std::string href() const;
  // The URL's origin, serialized ("null" for an opaque origin).
  std::string origin() const;

  // The components as the URL API names them.
  std::string protocol() const { return scheme + ":"; }
  std::string hostname() const { return host.value_or(""); }
  std::string host_and_port() const;  // "host:port", or the host alone
  std::string port_text() const { return port ? std::to_string(*port) : ""; }
  std::string pathname() const { return path; }
  std::string search() const { return query && !query->empty() ? "?" + *query : ""; }
  std::string hash() const { return fragment && !fragment->empty() ? "#" + *fragment : ""; }
};

// Parses `input` against an optional `base`. Returns nothing on failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

bool is_special_scheme(std::string_view scheme);
// 80 for http and ws, 443 for https and wss, 21 for ftp; nothing for other schemes.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// The host parser on its own (exposed for tests): the serialized host, or nothing on failure.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

// Domain to ASCII: UTS #46 ToASCII through ICU with the URL Standard's options; an ASCII domain without
// "xn--" labels is only lower-cased. Nothing on failure. The host parser checks the result for forbidden
// domain code points.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// UTS #46 ToASCII alone, with the URL Standard's options, on UTF-8 input (an ill-formed sequence counts as
// U+FFFD, which UTS #46 disallows). Unlike domain_to_ascii it may answer "". Nothing on failure.
std::optional<std::string> uts46_to_ascii(std::string_view domain);

}  // namespace korvik::url
