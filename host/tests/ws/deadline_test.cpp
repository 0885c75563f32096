// The realtime link's deadlines against peers that stop answering: a service that never finishes the upgrade,
// one that goes silent mid-connection, and one that stops reading while the host writes. Deadlines are real
// time (short ones here); back-off and heartbeat time stay virtual.
#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "testing/link_harness.hpp"
#include "testing/ws_test_server.hpp"

namespace korvik::ws {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::EndpointOverride;
using testing::LinkHarness;
using testing::ServerConn;
using testing::WsTestServer;

asio::awaitable<void> pause(std::chrono::milliseconds real) {
  asio::steady_timer timer(co_await asio::this_coro::executor, real);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

// Completes the upgrade, then neither reads nor sends: no pong, no close, a receive window that fills up.
asio::awaitable<void> accept_then_go_silent(ServerConn& conn) {
  const bool accepted = co_await conn.accept();
  if (accepted) co_await pause(60s);
}

asio::awaitable<void> accept_and_listen(ServerConn& conn) {
  const bool accepted = co_await conn.accept();
  if (accepted) co_await conn.read_until_closed();
}

class LinkDeadline : public ::testing::Test, public LinkHarness {
 protected:
  void with_deadlines(LinkDeadlines deadlines) { slot()->deadlines = deadlines; }
  // The real time from now until the first ws:reconnecting.
  std::chrono::milliseconds until_reconnecting() {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_events("ws:reconnecting", 1));
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }
};

TEST_F(LinkDeadline, AnUpgradeThatNeverAnswersFailsAtTheHandshakeDeadline) {
  // Listens (so TCP connects and the upgrade request goes out) but never accepts or answers.
  asio::io_context server_io;
  asio::ip::tcp::acceptor mute(server_io, {asio::ip::address_v4::loopback(), 0});
  EndpointOverride endpoint("ws://127.0.0.1:" + std::to_string(mute.local_endpoint().port()) +
                            "/v1/session/ws");
  with_deadlines({.handshake = 300ms, .idle = 60s, .write = 10s});
  ASSERT_TRUE(connect());
  auto waited = until_reconnecting();
  EXPECT_GE(waited, 250ms);
  EXPECT_LT(waited, 5s);
  EXPECT_EQ(count("ws:connected"), 0u);
  EXPECT_EQ(payloads("ws:reconnecting").front(), Json(1));
  EXPECT_EQ(log_count("WS error: The socket was closed due to a timeout. Reconectando en 1s..."), 1u)
      << logs.text();
}

TEST_F(LinkDeadline, AnAnsweringServiceKeepsTheConnectionPastManyIdlePeriods) {
  WsTestServer answering(&accept_and_listen);
  EndpointOverride endpoint(answering.url());
  with_deadlines({.handshake = 5s, .idle = 400ms, .write = 10s});
  ASSERT_TRUE(connect());
  ASSERT_TRUE(wait_events("ws:connected", 1));
  settle(1500ms);  // keep-alive pings go out and are answered
  EXPECT_EQ(count("ws:reconnecting"), 0u) << logs.text();
  EXPECT_GE(answering.controls_of(boost::beast::websocket::frame_type::ping), 2u);
}

TEST_F(LinkDeadline, ASilentServiceEndsTheConnectionAtTheIdleDeadline) {
  WsTestServer silent(&accept_then_go_silent);
  EndpointOverride endpoint(silent.url());
  with_deadlines({.handshake = 5s, .idle = 400ms, .write = 10s});
  ASSERT_TRUE(connect());
  ASSERT_TRUE(wait_events("ws:connected", 1));
  auto waited = until_reconnecting();
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 3s);
  EXPECT_EQ(count("ws:disconnected"), 0u);
}

TEST_F(LinkDeadline, WritesToAPeerThatStopsReadingFailAtTheWriteDeadlineAndEveryCommandAnswers) {
  WsTestServer silent(&accept_then_go_silent);
  EndpointOverride endpoint(silent.url());
  with_deadlines({.handshake = 5s, .idle = 60s, .write = 300ms});
  ASSERT_TRUE(connect());
  ASSERT_TRUE(wait_events("ws:connected", 1));
  ASSERT_TRUE(pump_until([&] { return slot_filled(); }));
  // Fill the socket buffers until a write cannot finish; it must answer with an error, not hang.
  const std::string chunk(1 << 20, 'x');
  std::optional<std::string> failure;
  for (int i = 0; i < 256 && !failure; ++i) {
    auto sent = send_text(chunk);
    if (!sent) failure = sent.error();
  }
  ASSERT_TRUE(failure) << "the peer never pushed back";
  EXPECT_EQ(*failure, "Error enviando WS: The socket was closed due to a timeout");
  // The closed connection ends the attempt; later commands answer at once either way.
  ASSERT_TRUE(wait_events("ws:reconnecting", 1));
  auto again = send_text("hola");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().starts_with("Error enviando WS: ")) << again.error();
  auto closed = disconnect();
  if (!closed) {
    EXPECT_TRUE(closed.error().starts_with("Error cerrando WS: ")) << closed.error();
  }
  EXPECT_FALSE(slot_filled());
}

}  // namespace
}  // namespace korvik::ws
