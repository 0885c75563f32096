#pragma once
// What one connection attempt asks for: the endpoint (KORVIK_WS_URL or the build's default, read again at
// every attempt) and the opening handshake's target and headers. Building it does no I/O, so a bad URL or a
// token that cannot travel in a header fails before anything is sent.
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace korvik::ws {

struct ConnectionRequest {
  bool tls = false;              // wss: TLS with the system's trusted roots
  std::string host;              // name or address to resolve (IPv6 without brackets) and to verify
  bool host_is_address = false;  // an IP literal: no SNI, the certificate must name the address
  std::string port;              // decimal; 443 for wss and 80 for ws unless the URL gives one
  std::string host_header;       // the URL's authority without user information
  std::string target;            // path and query, "/" when the path is empty
  std::string authorization;     // "Bearer " + token
  std::string app_version;
};

// KORVIK_WS_URL when it is set and valid UTF-8 (an empty value included), otherwise the build's default.
std::string endpoint_url();

// Fails with a Spanish description when the URL cannot be parsed, has no host or another scheme than ws/wss,
// or when a header value is not a valid HTTP field value. The token never appears in an error.
Result<ConnectionRequest> build_connection_request(std::string_view url, std::string_view token);

// A valid HTTP field value: no control characters other than horizontal tab, no DEL.
bool is_valid_header_value(std::string_view value);

}  // namespace korvik::ws
