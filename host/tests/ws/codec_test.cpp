// Pure pieces of the realtime link: Base64 for binary payloads, the connection request, and the outgoing
// frame tracker that tells when a close frame has been flushed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/base64.hpp"
#include "ws/connection_request.hpp"
#include "ws/outgoing_frames.hpp"

namespace korvik::ws {
namespace {

TEST(Base64, EncodesStandardAlphabetWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\x01\x02\xff", 4), "AAEC/w=="},
      {"\xfb\xff\xbf", "+/+/"},
      {std::string(1, '\0'), "AA=="},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(base64_encode(bytes), expected) << expected;
}

struct RequestCase {
  std::string url;
  bool tls;
  std::string host;
  bool is_address;
  std::string port;
  std::string host_header;
  std::string target;
};

TEST(ConnectionRequest, TakesEndpointTargetAndHostFromTheUrl) {
  const RequestCase cases[] = {
      {"ws://127.0.0.1:8787/v1/session/ws", false, "127.0.0.1", true, "8787", "127.0.0.1:8787",
       "/v1/session/ws"},
      {"wss://rt.example.app/v1/session/ws", true, "rt.example.app", false, "443", "rt.example.app",
       "/v1/session/ws"},
      {"ws://rt.example.app/v1/session/ws", false, "rt.example.app", false, "80", "rt.example.app",
       "/v1/session/ws"},
      {"wss://rt.example.app:8443/v1/session/ws?room=7&x=%20#frag", true, "rt.example.app", false, "8443",
       "rt.example.app:8443", "/v1/session/ws?room=7&x=%20"},
      {"ws://user:secret@localhost:9000", false, "localhost", false, "9000", "localhost:9000", "/"},
      {"ws://[::1]:9000/ws", false, "::1", true, "9000", "[::1]:9000", "/ws"},
      {"WSS://Example.COM/v1/session/ws", true, "Example.COM", false, "443", "Example.COM", "/v1/session/ws"},
      {"ws://h?only=query", false, "h", false, "80", "h", "/?only=query"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto request = build_connection_request(c.url, "tok");
    ASSERT_TRUE(request.has_value()) << request.error();
    EXPECT_EQ(request->tls, c.tls);
    EXPECT_EQ(request->host, c.host);
    EXPECT_EQ(request->host_is_address, c.is_address);
    EXPECT_EQ(request->port, c.port);
    EXPECT_EQ(request->host_header, c.host_header);
    EXPECT_EQ(request->target, c.target);
    EXPECT_EQ(request->authorization, "Bearer tok");
    EXPECT_EQ(request->app_version, "0.1.1");
  }
}

TEST(ConnectionRequest, RefusesBadUrlsAndHeaderValuesWithoutShowingTheToken) {
  const std::pair<std::string, std::string> bad_urls[] = {
      {"", "URL de WebSocket no válida: \"\""},
      {"not a url", "URL de WebSocket no válida: \"not a url\""},
      {"ws://exa mple/", "URL de WebSocket no válida: \"ws://exa mple/\""},
      {"http://127.0.0.1:8787/v1/session/ws", "esquema no admitido en la URL de WebSocket: http"},
      {"ws:/v1/session/ws", "la URL de WebSocket no tiene host"},
      {"ws:///v1/session/ws", "la URL de WebSocket no tiene host"},
      {"ws://h:99999/", "puerto no válido en la URL de WebSocket: 99999"},
      {"ws://h:0/", "puerto no válido en la URL de WebSocket: 0"},
      {"wss://user:pw@[::1]:4J3/v", "URL de WebSocket no válida: \"wss://user:pw@[::1]:4J3/v\""},
      {"ws://a%0d%0ab/", "host no admitido en la URL de WebSocket: a%0d%0ab"},
      {"wss://a%00b/", "host no admitido en la URL de WebSocket: a%00b"},
      {"ws://a%20b/", "host no admitido en la URL de WebSocket: a%20b"},
  };
  for (const auto& [url, error] : bad_urls) {
    auto request = build_connection_request(url, "tok");
    ASSERT_FALSE(request.has_value()) << url;
    EXPECT_EQ(request.error(), error);
  }
  for (const std::string& token : {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3),
                                   std::string("a\x7f"), std::string("\x01")}) {
    auto request = build_connection_request("ws://h/", token);
    ASSERT_FALSE(request.has_value());
    EXPECT_EQ(request.error(), "valor no válido para la cabecera Authorization");
  }
  // Tabs and non-ASCII bytes are valid in a field value.
  EXPECT_TRUE(build_connection_request("ws://h/", "a\tb").has_value());
  EXPECT_TRUE(build_connection_request("ws://h/", "ñ").has_value());
}

TEST(ConnectionRequest, EndpointComesFromTheEnvironmentWhenItIsValidUtf8) {
  ::unsetenv("KORVIK_WS_URL");
  EXPECT_EQ(endpoint_url(), "ws://127.0.0.1:8787/v1/session/ws");  // the local profile's default
  ::setenv("KORVIK_WS_URL", "wss://override.example/v1/session/ws", 1);
  EXPECT_EQ(endpoint_url(), "wss://override.example/v1/session/ws");
  ::setenv("KORVIK_WS_URL", "", 1);
  EXPECT_EQ(endpoint_url(), "");
  ::setenv("KORVIK_WS_URL", "ws://h/\xff", 1);
  EXPECT_EQ(endpoint_url(), "ws://127.0.0.1:8787/v1/session/ws");
  ::unsetenv("KORVIK_WS_URL");
}

// A client frame: FIN + opcode, the mask bit, the length (7, 16 or 64 bits), a mask and a masked payload that
// happens to contain close-frame lookalike bytes.
std::string client_frame(unsigned char opcode, std::size_t length) {
  std::string frame;
  frame += static_cast<char>(0x80 | opcode);
  if (length < 126) {
    frame += static_cast<char>(0x80 | length);
  } else if (length <= 0xFFFF) {
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>(length >> 8);
    frame += static_cast<char>(length & 0xFF);
  } else {
    frame += static_cast<char>(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((length >> shift) & 0xFF);
  }
  frame += "\x11\x22\x33\x44";
  frame += std::string(length, '\x88');
  return frame;
}

TEST(OutgoingFrames, CountsCloseFramesOnlyWhenTheirLastByteIsWritten) {
  std::string stream = client_frame(0x1, 5) + client_frame(0x2, 300) + client_frame(0x9, 0) +
                       client_frame(0x2, 70000) + client_frame(0x8, 0) + client_frame(0x1, 2) +
                       client_frame(0x8, 2);
  const std::size_t first_close_end = client_frame(0x1, 5).size() + client_frame(0x2, 300).size() +
                                      client_frame(0x9, 0).size() + client_frame(0x2, 70000).size() +
                                      client_frame(0x8, 0).size();
  // Whatever the split of the writes, the count changes exactly at the end of each close frame.
  for (std::size_t chunk :
       {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{4096}, stream.size()}) {
    SCOPED_TRACE(chunk);
    OutgoingFrames frames;
    const auto* data = reinterpret_cast<const unsigned char*>(stream.data());
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      std::size_t n = std::min(chunk, stream.size() - at);
      frames.consume(data + at, n);
      std::uint64_t expected = at + n >= stream.size() ? 2 : at + n >= first_close_end ? 1 : 0;
      ASSERT_EQ(frames.close_frames_written(), expected) << "after " << at + n << " bytes";
    }
  }
}

}  // namespace
}  // namespace korvik::ws
