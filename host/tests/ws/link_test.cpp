// The realtime link against real WebSocket servers on loopback, with back-off and heartbeat time virtual.
#include <gtest/gtest.h>

#include <atomic>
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
using testing::Message;
using testing::ServerConn;
using testing::WsTestServer;
using websocket_frame = boost::beast::websocket::frame_type;

asio::awaitable<void> accept_and_listen(ServerConn& conn) {
  const bool accepted = co_await conn.accept();
  if (accepted) co_await conn.read_until_closed();
}

asio::awaitable<void> pause(std::chrono::milliseconds real) {
  asio::steady_timer timer(co_await asio::this_coro::executor, real);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

// A port on loopback where nothing listens: bound, never listening, so connections are refused.
class DeadPort {
 public:
  DeadPort() : socket_(io_) {
    socket_.open(asio::ip::tcp::v4());
    socket_.bind({asio::ip::address_v4::loopback(), 0});
  }
  std::string url() const {
    return "ws://127.0.0.1:" + std::to_string(socket_.local_endpoint().port()) + "/v1/session/ws";
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
};

class RealtimeLink : public ::testing::Test, public LinkHarness {};

TEST_F(RealtimeLink, AnUnreachableEndpointIsRetriedAfter1_2_4_8_16_30_30Seconds) {
  DeadPort dead;
  EndpointOverride endpoint(dead.url());
  auto answer = connect();
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, Json(nullptr));  // at once, whatever becomes of the connection
  EXPECT_EQ(log_count("INFO korvik_desktop_lib::ws: WS connection task spawned"), 1u);

  const int delays[] = {1, 2, 4, 8, 16, 30, 30};
  for (std::size_t i = 0; i < std::size(delays); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(wait_events("ws:reconnecting", i + 1));
    EXPECT_EQ(payloads("ws:reconnecting").back(), Json(delays[i]));
    EXPECT_EQ(log_count("WARN korvik_desktop_lib::ws: WS error: Connection refused. Reconectando en " +
                        std::to_string(delays[i]) + "s..."),
              1u + (i == 6 ? 1u : 0u));
    EXPECT_EQ(log_count("Conectando WS → " + dead.url()), i + 1);
    // The task waits exactly that long before the next attempt.
    EXPECT_EQ(clock().sleepers(), 1u);
    advance(Millis(delays[i] * 1000 - 1));
    settle(5ms);
    EXPECT_EQ(log_count("Conectando WS → "), i + 1);
    advance(1ms);
    EXPECT_EQ(log_count("Conectando WS → "), i + 2);
  }
  EXPECT_EQ(count("ws:connected"), 0u);
  EXPECT_EQ(count("ws:disconnected"), 0u);
}

asio::awaitable<void> refuse_five_then_break(ServerConn& conn) {
  if (conn.index() < 5 || conn.index() > 5) {
    co_await conn.refuse(boost::beast::http::status::unauthorized);
    co_return;
  }
  const bool accepted = co_await conn.accept();
  if (!accepted) co_return;
  co_await conn.send_text("hola");
  co_await pause(20ms);
  conn.drop();
}

TEST_F(RealtimeLink, AConnectionThatBreaksAfterFiveFailuresWaits30SecondsAndKeepsItsWriteHalf) {
  WsTestServer server(&refuse_five_then_break);
  EndpointOverride endpoint(server.url());
  ASSERT_TRUE(connect("refused-token").has_value());
  const int delays[] = {1, 2, 4, 8, 16};
  for (std::size_t i = 0; i < std::size(delays); ++i) {
    const int delay = delays[i];
    SCOPED_TRACE(delay);
    ASSERT_TRUE(wait_events("ws:reconnecting", i + 1));
    EXPECT_EQ(payloads("ws:reconnecting").back(), Json(delay));
    advance(Millis(delay * 1000));
  }
  EXPECT_EQ(
      log_count("WS error: The WebSocket handshake was declined by the remote peer (HTTP 401 Unauthorized). "
                "Reconectando en 16s..."),
      1u);
  ASSERT_TRUE(wait_events("ws:reconnecting", 6));
  // The sixth attempt connected, relayed a message, then the connection broke without a closing handshake.
  EXPECT_EQ(payloads("ws:message"), std::vector<Json>{Json("hola")});
  EXPECT_EQ(count("ws:connected"), 1u);
  EXPECT_EQ(count("ws:disconnected"), 0u);
  EXPECT_EQ(payloads("ws:reconnecting").back(), Json(30));  // the failure count was not reset

  // During the delay the failed write half is still in the slot.
  auto sent = send_text("¿sigues ahí?");
  ASSERT_FALSE(sent.has_value());
  EXPECT_TRUE(sent.error().starts_with("Error enviando WS: ")) << sent.error();
  EXPECT_TRUE(slot_filled());

  // Its heartbeat is still running: its next ping goes through the failed write half and ends it.
  advance(30s);
  ASSERT_TRUE(wait_events("ws:reconnecting", 7));
  EXPECT_EQ(payloads("ws:reconnecting").back(), Json(30));
  EXPECT_EQ(log_count("WARN korvik_desktop_lib::ws: Heartbeat ping falló — conexión probablemente cerrada"),
            1u);
  EXPECT_EQ(server.tcp_connections(), 7);
  EXPECT_EQ(logs.text().find("refused-token"), std::string::npos);
}

TEST_F(RealtimeLink, TheHandshakeCarriesTheRfcHeadersTheTokenAndTheVersionOnly) {
  WsTestServer server(&accept_and_listen);
  EndpointOverride endpoint("ws://user:secret@127.0.0.1:" + std::to_string(server.port()) +
                            "/v1/session/ws?room=7#fragment");
  ASSERT_TRUE(connect("eyJ.token-123").has_value());
  ASSERT_TRUE(wait_events("ws:connected", 1));
  auto handshakes = server.handshakes();
  ASSERT_EQ(handshakes.size(), 1u);
  const auto& seen = handshakes.front();
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.target, "/v1/session/ws?room=7");
  EXPECT_EQ(seen.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(seen.header("Upgrade"), "websocket");
  EXPECT_EQ(seen.header("Connection"), "Upgrade");
  EXPECT_EQ(seen.header("Sec-WebSocket-Version"), "13");
  ASSERT_TRUE(seen.header("Sec-WebSocket-Key").has_value());
  EXPECT_EQ(seen.header("Sec-WebSocket-Key")->size(), 24u);
  EXPECT_EQ(seen.header("Authorization"), "Bearer eyJ.token-123");
  EXPECT_EQ(seen.header("X-App-Version"), "0.1.1");
  EXPECT_EQ(seen.headers.size(), 7u) << "no other header";
  EXPECT_EQ(log_count("INFO korvik_desktop_lib::ws: WS conectado exitosamente"), 1u);
  EXPECT_EQ(logs.text().find("eyJ.token-123"), std::string::npos) << "the token is never logged";
}

asio::awaitable<void> send_assorted_then_listen(ServerConn& conn) {
  const bool accepted = co_await conn.accept();
  if (!accepted) co_return;
  co_await conn.send_text("¡hola ñandú ✅");
  co_await conn.send_text("");
  co_await conn.send_binary(std::string("\x00\x01\x02\xff\n", 5));
  co_await conn.send_binary("");
  co_await conn.send_text(std::string(200'000, 'x'));
  co_await conn.read_until_closed();
}

TEST_F(RealtimeLink, MessagesAreRelayedUnchangedInBothDirections) {
  WsTestServer server(&send_assorted_then_listen);
  EndpointOverride endpoint(server.url());
  ASSERT_TRUE(connect().has_value());
  ASSERT_TRUE(pump_until([&] { return count("ws:message") + count("ws:binary") == 5; }));
  EXPECT_EQ(names(), (std::vector<std::string>{"ws:connected", "ws:message", "ws:message", "ws:binary",
                                               "ws:binary", "ws:message"}));
  auto texts = payloads("ws:message");
  EXPECT_EQ(texts[0], Json("¡hola ñandú ✅"));
  EXPECT_EQ(texts[1], Json(""));
  EXPECT_EQ(texts[2], Json(std::string(200'000, 'x')));
  EXPECT_EQ(payloads("ws:binary"), (std::vector<Json>{Json("AAEC/wo="), Json("")}));

  ASSERT_TRUE(pump_until([&] { return slot_filled(); }));
  for (const std::string& text : {std::string("¿Qué tal?"), std::string(), std::string(100'000, 'y')}) {
    auto sent = send_text(text);
    ASSERT_TRUE(sent.has_value()) << sent.error();
    EXPECT_EQ(*sent, Json(nullptr));
  }
  ASSERT_TRUE(server.wait([&] { return server.received().size() == 3; }));
  EXPECT_EQ(server.received(),
            (std::vector<Message>{{true, "¿Qué tal?"}, {true, ""}, {true, std::string(100'000, 'y')}}));
}

asio::awaitable<void> ping_then_listen(ServerConn& conn) {
  const bool accepted = co_await conn.accept();
  if (!accepted) co_return;
  co_await conn.send_ping("latido");
  co_await conn.read_until_closed();
}

TEST_F(RealtimeLink, PingsAreAnsweredAndTheHeartbeatPingsEvery30Seconds) {
  WsTestServer server(&ping_then_listen);
  EndpointOverride endpoint(server.url());
  ASSERT_TRUE(connect().has_value());
  ASSERT_TRUE(wait_events("ws:connected", 1));
  // The client answers the service's ping by itself.
  ASSERT_TRUE(pump_until([&] { return server.controls_of(websocket_frame::pong) == 1; }));
  EXPECT_EQ(server.controls().front(), std::pair(websocket_frame::pong, std::string("latido")));

  advance(29'999ms);
  settle(20ms);
  EXPECT_EQ(server.controls_of(websocket_frame::ping), 0u);
  advance(1ms);
  ASSERT_TRUE(pump_until([&] { return server.controls_of(websocket_frame::ping) == 1; }));
  ASSERT_TRUE(pump_until([&] { return log_count("DEBUG korvik_desktop_lib::ws: Pong recibido") == 1; }));
  EXPECT_EQ(log_count("DEBUG korvik_desktop_lib::ws: Heartbeat ping enviado"), 1u);
  advance(30s);
  ASSERT_TRUE(pump_until([&] { return server.controls_of(websocket_frame::ping) == 2; }));
  for (const auto& [kind, payload] : server.controls())
    EXPECT_EQ(payload, kind == websocket_frame::pong ? "latido" : "");
  EXPECT_EQ(count("ws:reconnecting"), 0u);
}

asio::awaitable<void> close_with_reason(ServerConn& conn) {
  const bool accepted = co_await conn.accept();
  if (!accepted) co_return;
  if (conn.option() == "empty") {
    co_await conn.send_close(0, "");
  } else {
    co_await conn.send_close(1000, "adiós");
  }
}

TEST_F(RealtimeLink, AServerCloseFrameEndsTheTaskCleanlyForGood) {
  for (const auto& [option, rendering] :
       {std::pair<std::string, std::string>{"reason", "código 1000, motivo \"adiós\""},
        {"empty", "sin código ni motivo"}}) {
    SCOPED_TRACE(option);
    LinkHarness h;
    WsTestServer server(&close_with_reason, std::nullopt, option);
    EndpointOverride endpoint(server.url());
    ASSERT_TRUE(h.connect().has_value());
    ASSERT_TRUE(h.wait_events("ws:disconnected", 1));
    EXPECT_EQ(h.names(), (std::vector<std::string>{"ws:connected", "ws:disconnected"}));
    EXPECT_EQ(h.log_count("INFO korvik_desktop_lib::ws: WS close frame: " + rendering), 1u);
    EXPECT_EQ(h.log_count("INFO korvik_desktop_lib::ws: WS cerrado limpiamente. No reconectando."), 1u);
    EXPECT_FALSE(h.slot_filled());
    EXPECT_EQ(h.send_text("¿hola?").error(), "No hay conexión WS activa");
    // Nothing follows: no reconnection, no ping from the cancelled heartbeat.
    h.advance(120s);
    h.settle();
    EXPECT_EQ(h.names().size(), 2u);
    EXPECT_EQ(server.tcp_connections(), 1);
    EXPECT_EQ(server.controls_of(websocket_frame::ping), 0u);
    EXPECT_EQ(h.clock().sleepers(), 0u);
  }
}

std::atomic<bool> g_server_may_read{false};

asio::awaitable<void> listen_when_allowed(ServerConn& conn) {
  const bool accepted = co_await conn.accept();
  if (!accepted) co_return;
  while (!g_server_may_read.load()) co_await pause(2ms);
  co_await conn.read_until_closed();
}

TEST_F(RealtimeLink, DisconnectAnswersOnceItsCloseFrameIsSentAndTheServiceAnswerEndsTheTask) {
  g_server_may_read = false;
  WsTestServer server(&listen_when_allowed);
  EndpointOverride endpoint(server.url());
  ASSERT_TRUE(connect().has_value());
  ASSERT_TRUE(pump_until([&] { return slot_filled(); }));

  // The service is not reading yet: the command does not wait for its answer.
  auto answer = disconnect();
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, Json(nullptr));
  EXPECT_FALSE(slot_filled());
  EXPECT_FALSE(slot()->lock.is_locked());
  settle();
  EXPECT_EQ(count("ws:disconnected"), 0u);
  EXPECT_EQ(send_text("tarde").error(), "No hay conexión WS activa");

  g_server_may_read = true;
  ASSERT_TRUE(wait_events("ws:disconnected", 1));
  EXPECT_EQ(server.controls(), (std::vector{std::pair(websocket_frame::close, std::string())}));
  EXPECT_EQ(log_count("WS close frame: código 1000, sin motivo"), 1u);  // the service's answer
  EXPECT_EQ(log_count("WS cerrado limpiamente. No reconectando."), 1u);

  // A second disconnect sends nothing.
  EXPECT_EQ(*disconnect(), Json(nullptr));
  advance(60s);
  settle();
  EXPECT_EQ(server.controls().size(), 1u);
  EXPECT_EQ(names(), (std::vector<std::string>{"ws:connected", "ws:disconnected"}));
}

asio::awaitable<void> send_raw_option(ServerConn& conn) {
  const bool accepted = co_await conn.accept();
  if (!accepted) co_return;
  co_await conn.send_text("antes");
  co_await conn.send_raw(conn.option());
  co_await conn.read_until_closed();
}

TEST_F(RealtimeLink, MalformedOrOversizedFramesEndTheAttemptWithAnError) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string("\x82\x7f\x00\x00\x01\x00\x00\x00\x00\x00", 10),
       "The WebSocket message exceeded the locally configured limit"},
      {std::string("\xc1\x00", 2), "The WebSocket frame contained illegal reserved bits"},
      {std::string("\x81\x81\x01\x02\x03\x04\x61", 7), "The WebSocket frame was masked"},
      {std::string("\x83\x00", 2), "The WebSocket frame contained an illegal opcode"},
      {std::string("\x81\x02\xc3\x28", 4), "The WebSocket frame payload was not valid utf8"},
      {std::string("\x09\x00", 2), "The WebSocket control frame was fragmented"},
      {std::string("\x88\x01\x03", 3), "The WebSocket close frame payload size was invalid"},
  };
  for (const auto& [bytes, error] : cases) {
    SCOPED_TRACE(error);
    LinkHarness h;
    WsTestServer server(&send_raw_option, std::nullopt, bytes);
    EndpointOverride endpoint(server.url());
    ASSERT_TRUE(h.connect().has_value());
    ASSERT_TRUE(h.wait_events("ws:reconnecting", 1));
    EXPECT_EQ(h.names(), (std::vector<std::string>{"ws:connected", "ws:message", "ws:reconnecting"}));
    EXPECT_EQ(h.payloads("ws:reconnecting").front(), Json(1));
    EXPECT_EQ(h.log_count("WARN korvik_desktop_lib::ws: WS error: " + error + ". Reconectando en 1s..."), 1u)
        << h.logs.text();
    // The failed write half stays; sending through it fails.
    EXPECT_TRUE(h.send_text("x").error().starts_with("Error enviando WS: "));
    EXPECT_TRUE(h.slot_filled());
  }
}

TEST_F(RealtimeLink, RequestFailuresAreRetriedWithoutSendingAByte) {
  WsTestServer server(&accept_and_listen);
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {server.url(), "tok\nX-Injected: 1", "valor no válido para la cabecera Authorization"},
      {"", "tok", "URL de WebSocket no válida: \"\""},
      {"http://127.0.0.1:" + std::to_string(server.port()) + "/", "tok", "esquema no admitido"},
  };
  for (const auto& [url, token, error] : cases) {
    SCOPED_TRACE(url);
    LinkHarness h;
    EndpointOverride endpoint(url);
    ASSERT_TRUE(h.connect(token).has_value());
    ASSERT_TRUE(h.wait_events("ws:reconnecting", 1));
    EXPECT_EQ(h.log_count("INFO korvik_desktop_lib::ws: Conectando WS → " + url), 1u);
    EXPECT_EQ(h.log_count("WS error: " + error), 1u) << h.logs.text();
    h.advance(1s);
    ASSERT_TRUE(h.wait_events("ws:reconnecting", 2));  // the task keeps retrying
    EXPECT_EQ(h.payloads("ws:reconnecting"), (std::vector<Json>{Json(1), Json(2)}));
  }
  EXPECT_EQ(server.tcp_connections(), 0);
}

TEST_F(RealtimeLink, CommandsAnswerTheirOwnErrorsWithoutAConnection) {
  EXPECT_EQ(send_text("hola").error(), "No hay conexión WS activa");
  EXPECT_EQ(*disconnect(), Json(nullptr));
  EXPECT_EQ(*disconnect(), Json(nullptr));
  EXPECT_EQ(
      call(&connect_command, Json::object()).error(),
      "invalid args `idToken` for command `ws_connect`: command ws_connect missing required key idToken");
  EXPECT_EQ(call(&send_text_command, {{"message", 5}}).error(),
            "invalid args `message` for command `ws_send_text`: [json.exception.type_error.302] type must be "
            "string, but is number");
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(clock().sleepers(), 0u);  // no task was started

  // Before the setup hook has registered the state.
  korvik::testing::FakeApp bare(io);
  auto answer =
      asio::co_spawn(io, connect_command({{"idToken", "t"}}, CommandContext{bare, "main"}), asio::use_future);
  ASSERT_TRUE(pump_until([&] { return answer.wait_for(0s) == std::future_status::ready; }));
  EXPECT_EQ(answer.get().error(), "estado del host no registrado: WsState");
}

}  // namespace
}  // namespace korvik::ws
