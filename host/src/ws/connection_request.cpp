#include "ws/connection_request.hpp"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <charconv>
#include <cstdlib>

#include "config/build_settings.hpp"
#include "support/utf8.hpp"

namespace korvik::ws {

std::string endpoint_url() {
  // Only development builds can be pointed at another endpoint; a packaged app is never redirected.
  if constexpr (build::development_switches) {
    if (const char* value = std::getenv("KORVIK_WS_URL"); value != nullptr && utf8::is_valid(value))
      return value;
  }
  return std::string(build::realtime_ws_url);
}

bool is_valid_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

Result<ConnectionRequest> build_connection_request(std::string_view url, std::string_view token) {
  namespace urls = boost::urls;
  auto parsed = urls::parse_uri(url);
  if (!parsed) return fail("URL de WebSocket no válida: \"" + std::string(url) + "\"");
  const urls::url_view& u = *parsed;
  // After an authority the path is empty or starts with "/"; the parser lets "h:4J3/v" through as port 4 and
  // path "J3/v", which would not be a request target.
  if (!u.encoded_path().empty() && !u.encoded_path().starts_with("/"))
    return fail("URL de WebSocket no válida: \"" + std::string(url) + "\"");

  ConnectionRequest request;
  if (u.scheme_id() == urls::scheme::wss) {
    request.tls = true;
  } else if (u.scheme_id() != urls::scheme::ws) {
    return fail("esquema no admitido en la URL de WebSocket: " + std::string(u.scheme()));
  }

  if (!u.has_authority() || u.encoded_host().empty()) return fail("la URL de WebSocket no tiene host");
  switch (u.host_type()) {
    case urls::host_type::ipv4:
      request.host = u.host_ipv4_address().to_string();
      request.host_is_address = true;
      break;
    case urls::host_type::ipv6:
      request.host = u.host_ipv6_address().to_string();
      request.host_is_address = true;
      break;
    case urls::host_type::name:
      request.host = u.host();
      break;
    default:
      return fail("host no admitido en la URL de WebSocket: " + std::string(u.encoded_host()));
  }

  // A name is percent-decoded: one that decodes to control bytes or spaces is no host name (and could not
  // travel in SNI).
  if (std::any_of(request.host.begin(), request.host.end(),
                  [](unsigned char c) { return c <= ' ' || c == 0x7F; }))
    return fail("host no admitido en la URL de WebSocket: " + std::string(u.encoded_host()));

  request.port = request.tls ? "443" : "80";
  if (u.has_port() && !u.port().empty()) {
    std::string_view port = u.port();
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc{} || end != port.data() + port.size() || value == 0 || value > 65535) {
      return fail("puerto no válido en la URL de WebSocket: " + std::string(port));
    }
    request.port = std::to_string(value);
  }
  request.host_header = std::string(u.encoded_host_and_port());

  request.target = u.encoded_path().empty() ? "/" : std::string(u.encoded_path());
  if (u.has_query()) request.target += "?" + std::string(u.encoded_query());

  request.authorization = "Bearer " + std::string(token);
  request.app_version = std::string(build::app_version);
  if (!is_valid_header_value(request.authorization))
    return fail("valor no válido para la cabecera Authorization");
  if (!is_valid_header_value(request.app_version))
    return fail("valor no válido para la cabecera X-App-Version");
  return request;
}

}  // namespace korvik::ws
