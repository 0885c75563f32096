// wss: TLS with the system's trusted roots (here a test CA handed over through SSL_CERT_FILE), SNI and
// host-name verification, against a real TLS WebSocket server on loopback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "testing/link_harness.hpp"
#include "testing/test_pki.hpp"
#include "testing/ws_test_server.hpp"

namespace korvik::ws {
namespace {

namespace asio = boost::asio;
using testing::EndpointOverride;
using testing::LinkHarness;
using testing::Message;
using testing::ServerConn;
using testing::WsTestServer;

// Sends "seguro" right after the handshake, so a received message proves the TLS link carried
// data, then reads until closed.
asio::awaitable<void> greet_then_listen(ServerConn& conn) {
  const bool accepted = co_await conn.accept();
  if (!accepted) co_return;
  co_await conn.send_text("seguro");
  co_await conn.read_until_closed();
}

// Points SSL_CERT_FILE at the given CA file for its lifetime and unsets the variable when
// destroyed.
class CertificateFile {
 public:
  explicit CertificateFile(const std::string& path) { ::setenv("SSL_CERT_FILE", path.c_str(), 1); }
  ~CertificateFile() { ::unsetenv("SSL_CERT_FILE"); }
};

struct SecureCase {
  const char* name;
  bool trusted_ca;
  std::string host;
  std::string error;  // empty: the connection succeeds
};

TEST(SecureLink, TrustsTheSystemRootsAndChecksTheServerName) {
  // Two separate identities that both name "localhost". Only the first one's certificate is
  // served, so the second one's CA is unknown to the client.
  const auto identity = testing::make_server_identity({"localhost"});
  const auto stranger = testing::make_server_identity({"localhost"});
  const std::string trusted = testing::write_temp_file("ca.pem", identity.ca_pem);
  const std::string untrusted = testing::write_temp_file("other-ca.pem", stranger.ca_pem);

  const SecureCase cases[] = {
      {"trusted CA and matching name", true, "localhost", ""},
      {"certificate from an unknown CA", false, "localhost", "certificate verify failed"},
      {"certificate for another name", true, "127.0.0.1", "certificate verify failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh harness, server, CA variable and endpoint, all destroyed at the end
    // of the iteration.
    LinkHarness h;
    WsTestServer server(&greet_then_listen, testing::ServerTls{identity.cert_pem, identity.key_pem});
    CertificateFile roots(c.trusted_ca ? trusted : untrusted);
    EndpointOverride endpoint(server.url(c.host));
    // The connect command succeeds even in the failing cases; the TLS outcome shows up only
    // through events.
    ASSERT_TRUE(h.connect("secreto").has_value());
    ASSERT_TRUE(h.pump_until([&] { return h.count("ws:connected") + h.count("ws:reconnecting") > 0; }));
    if (!c.error.empty()) {
      EXPECT_EQ(h.count("ws:connected"), 0u);
      // A failed TLS handshake schedules reconnect attempt 1 instead of emitting ws:connected.
      EXPECT_EQ(h.payloads("ws:reconnecting"), std::vector<Json>{Json(1)});
      EXPECT_EQ(h.log_count("WS error: " + c.error), 1u) << h.logs.text();
      EXPECT_TRUE(server.handshakes().empty()) << "nothing was sent over an unverified connection";
      continue;
    }
    ASSERT_TRUE(h.wait_events("ws:message", 1));
    EXPECT_EQ(h.payloads("ws:message"), std::vector<Json>{Json("seguro")});
    auto handshakes = server.handshakes();
    ASSERT_EQ(handshakes.size(), 1u);
    // server_name is the SNI the client sent, which must match the URL host.
    EXPECT_EQ(handshakes[0].server_name, "localhost");
    EXPECT_EQ(handshakes[0].header("Authorization"), "Bearer secreto");
    // Waits for the slot to hold the connection before sending through it.
    ASSERT_TRUE(h.pump_until([&] { return h.slot_filled(); }));
    EXPECT_EQ(*h.send_text("¿me oyes?"), Json(nullptr));
    ASSERT_TRUE(server.wait([&] { return server.received().size() == 1; }));
    EXPECT_EQ(server.received(), (std::vector<Message>{{true, "¿me oyes?"}}));
    // The closing handshake works over TLS too.
    EXPECT_EQ(*h.disconnect(), Json(nullptr));
    ASSERT_TRUE(h.wait_events("ws:disconnected", 1));
    // A clean close over TLS starts no reconnect.
    EXPECT_EQ(h.count("ws:reconnecting"), 0u);
  }
}

}  // namespace
}  // namespace korvik::ws
