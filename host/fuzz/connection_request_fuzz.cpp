// The realtime link's connection request from any endpoint text and token: either a Spanish error without the
// token in it, or a request whose every header value is free of CR, LF and NUL, whose port is 1..65535 and
// whose target starts with "/".
#include <charconv>

#include "fuzz_support.hpp"
#include "ws/connection_request.hpp"

namespace {

bool header_safe(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvik::fuzz::Input input(data, size);
  const std::string_view url = input.take_piece();
  const std::string_view token = input.take_rest();
  auto request = korvik::ws::build_connection_request(url, token);
  if (!request) {
    // The token never shows in an error: the text is the one a harmless token gives, or the header refusal.
    const auto plain = korvik::ws::build_connection_request(url, "t");
    FUZZ_CHECK(request.error() == "valor no válido para la cabecera Authorization" ||
               (!plain && plain.error() == request.error()));
    return 0;
  }
  for (const std::string* value : {&request->host_header, &request->target, &request->authorization,
                                   &request->app_version, &request->host}) {
    FUZZ_CHECK(header_safe(*value));
  }
  FUZZ_CHECK(korvik::ws::is_valid_header_value(request->authorization));
  FUZZ_CHECK(request->authorization == "Bearer " + std::string(token));
  FUZZ_CHECK(!request->host.empty());
  FUZZ_CHECK(request->target.starts_with("/"));
  FUZZ_CHECK(request->target.find_first_of(" \t") == std::string::npos);
  unsigned port = 0;
  const auto& p = request->port;
  auto [end, error] = std::from_chars(p.data(), p.data() + p.size(), port);
  FUZZ_CHECK(error == std::errc() && end == p.data() + p.size());
  FUZZ_CHECK(port >= 1 && port <= 65535);
  return 0;
}
