// The realtime link on a real two-thread runtime with shortened real time (1 s lasts 1 ms): commands,
// connection tasks and heartbeats run concurrently, as in the app.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>

#include "support/runtime.hpp"
#include "testing/fake_app.hpp"
#include "testing/scaled_clock.hpp"
#include "testing/ws_test_server.hpp"
#include "ws/commands.hpp"
#include "ws/ws_state.hpp"

namespace korvik::ws {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::Message;
using testing::ServerConn;
using testing::WsTestServer;
using frame = boost::beast::websocket::frame_type;

// Server handler that accepts the handshake and, only if it succeeds, keeps reading until the
// client closes, so the server never ends the connection itself.
asio::awaitable<void> accept_and_listen(ServerConn& conn) {
  const bool accepted = co_await conn.accept();
  if (accepted) co_await conn.read_until_closed();
}

// Runs the commands on a two-thread Runtime with a FakeApp whose ScaledClock factor 0.001 makes
// each second last 1 ms, so a 30 s heartbeat period takes 30 ms. SetUp registers a fresh WsState,
// so every test starts with an empty slot.
class ThreadedLink : public ::testing::Test {
 protected:
  void SetUp() override { app.states().manage(std::make_shared<WsState>()); }
  void TearDown() override {
    // Stops the runtime's threads so no connection task outlives the test, then clears the URL
    // variable so it cannot leak into the next test.
    runtime.stop();
    ::unsetenv("KORVIK_WS_URL");
  }

  // Spawns the command on the runtime executor with the "main" context and returns its future at
  // once. Several calls in a row therefore run concurrently on the worker threads.
  std::future<Result<Json>> start(AsyncCommand command, Json args = Json::object()) {
    return asio::co_spawn(runtime.executor(), command(std::move(args), CommandContext{app, "main"}),
                          asio::use_future);
  }
  // Blocking form of start: a command that is not done within 10 s of real time becomes an error
  // result instead of hanging the test.
  Result<Json> call(AsyncCommand command, Json args = Json::object()) {
    auto answer = start(command, std::move(args));
    if (answer.wait_for(10s) != std::future_status::ready) return fail("sin respuesta");
    return answer.get();
  }
  // The slot's write half, read under its lock.
  std::shared_ptr<WsWriter> writer() {
    // The try_get result is dereferenced unchecked; SetUp makes sure a WsState is managed.
    auto slot = app.states().try_get<WsState>()->slot;
    // Tries the lock up to 1000 times, 1 ms apart (about 1 s), because a connection task may be
    // holding it. The result is nullptr if the lock is never taken or the slot holds no writer.
    for (int i = 0; i < 1000; ++i) {
      if (auto guard = slot->lock.try_lock()) return slot->writer;
      std::this_thread::sleep_for(1ms);
    }
    return nullptr;
  }
  bool wait_until(const std::function<bool()>& done) {
    // Checks the predicate every 1 ms and gives up with false once 10 s of real time have passed.
    for (auto deadline = std::chrono::steady_clock::now() + 10s; !done();) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  // Payloads of every recorded event with that name, in the order they were recorded.
  std::vector<Json> payloads(std::string_view event) const {
    std::vector<Json> out;
    for (const auto& e : app.events_named(event)) out.push_back(e.json());
    return out;
  }

  Runtime runtime{2};
  korvik::testing::FakeApp app{runtime.context(), std::make_shared<testing::ScaledClock>(0.001)};
};

// Sends 64 messages at once while heartbeats run, checks that each arrives whole, then disconnects
// and checks that heartbeats stop and nothing reconnects.
TEST_F(ThreadedLink, ConcurrentSendsAndHeartbeatsNeverInterleaveAndDisconnectEndsCleanlyOnce) {
  WsTestServer server(&accept_and_listen);
  ::setenv("KORVIK_WS_URL", server.url().c_str(), 1);
  ASSERT_EQ(*call(&connect_command, {{"idToken", "tok"}}), Json(nullptr));
  ASSERT_TRUE(app.wait_for_events("ws:connected", 1, 10s));
  ASSERT_TRUE(wait_until([&] { return writer() != nullptr; }));

  std::vector<std::string> sent;
  std::vector<std::future<Result<Json>>> answers;
  for (int i = 0; i < 64; ++i) {
    // Each message is its index plus 8192 copies of one letter; index 27 uses 'b' because 27 % 26
    // = 1. Two frames mixed on the wire would corrupt a payload and fail the comparison below.
    sent.push_back("mensaje " + std::to_string(i) + ":" + std::string(8192, static_cast<char>('a' + i % 26)));
    answers.push_back(start(&send_text_command, {{"message", sent.back()}}));
  }
  for (auto& answer : answers) {
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    auto result = answer.get();
    ASSERT_TRUE(result.has_value()) << result.error();
  }
  ASSERT_TRUE(server.wait([&] { return server.received().size() == sent.size(); }));
  std::vector<std::string> got;
  for (const auto& m : server.received()) {
    EXPECT_TRUE(m.text);
    got.push_back(m.data);
  }
  // Sorting both sides checks only that each message arrived intact exactly once, since the order
  // of sends across threads is not fixed.
  std::sort(got.begin(), got.end());
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(got, sent);
  // Heartbeats (every 30 ms here) went through the same write half meanwhile.
  ASSERT_TRUE(server.wait([&] { return server.controls_of(frame::ping) >= 3; }));

  ASSERT_EQ(*call(&disconnect_command), Json(nullptr));
  ASSERT_TRUE(app.wait_for_events("ws:disconnected", 1, 10s));
  ASSERT_TRUE(server.wait([&] { return server.finished() == 1; }));
  // The ping count is sampled after the disconnect and must stay unchanged over five periods,
  // which shows the heartbeat ended with the task.
  const std::size_t pings = server.controls_of(frame::ping);
  std::this_thread::sleep_for(150ms);  // five heartbeat periods
  EXPECT_EQ(server.controls_of(frame::ping), pings);
  EXPECT_EQ(app.events_named("ws:disconnected").size(), 1u);
  EXPECT_TRUE(app.events_named("ws:reconnecting").empty());
  // After the disconnect the slot is empty, so a later send fails.
  EXPECT_EQ(call(&send_text_command, {{"message", "tarde"}}).error(), "No hay conexión WS activa");
}

// Holds back the "A" server's second message until the test sets it; the test resets it to false
// at its start.
std::atomic<bool> g_release_first{false};

// Behaviour depends on the server option: after the handshake it sends the option followed by "1".
// "A" then polls g_release_first every 2 ms, sends "A2" and reads until closed. Any other option
// reads messages and answers "adiós" with close code 1000 and reason "fin".
asio::awaitable<void> announce(ServerConn& conn) {
  const bool accepted = co_await conn.accept();
  if (!accepted) co_return;
  co_await conn.send_text(conn.option() + "1");
  if (conn.option() == "A") {
    while (!g_release_first.load()) {
      asio::steady_timer timer(co_await asio::this_coro::executor, 2ms);
      co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    }
    co_await conn.send_text("A2");
    co_await conn.read_until_closed();
    co_return;
  }
  while (true) {
    std::optional<Message> message = co_await conn.read();
    if (!message) break;
    if (message->data == "adiós") {
      co_await conn.send_close(1000, "fin");
      break;
    }
  }
}

// Two connects leave two live tasks. The slot follows the last handshake, and a clean close of the
// second task empties it while the first task still relays.
TEST_F(ThreadedLink, TwoTasksRunSideBySideAndTheCleanEndOfEitherEmptiesTheSlot) {
  g_release_first = false;
  WsTestServer first(&announce, std::nullopt, "A");
  WsTestServer second(&announce, std::nullopt, "B");

  ::setenv("KORVIK_WS_URL", first.url().c_str(), 1);
  ASSERT_EQ(*call(&connect_command, {{"idToken", "tok"}}), Json(nullptr));
  ASSERT_TRUE(app.wait_for_events("ws:message", 1, 10s));
  ASSERT_TRUE(wait_until([&] { return writer() != nullptr; }));
  // Kept to detect when the slot switches to the second write half.
  auto first_writer = writer();

  ::setenv("KORVIK_WS_URL", second.url().c_str(), 1);  // the first task is reading, not connecting
  ASSERT_EQ(*call(&connect_command, {{"idToken", "tok"}}), Json(nullptr));
  ASSERT_TRUE(app.wait_for_events("ws:message", 2, 10s));
  EXPECT_EQ(payloads("ws:message"), (std::vector<Json>{Json("A1"), Json("B1")}));
  // The slot holds the write half of the handshake that completed last.
  ASSERT_TRUE(wait_until([&] {
    auto w = writer();
    return w != nullptr && w != first_writer;
  }));
  // The test drops its own reference to the first write half before sending.
  first_writer.reset();
  ASSERT_EQ(*call(&send_text_command, {{"message", "al último"}}), Json(nullptr));
  ASSERT_TRUE(second.wait([&] { return second.received().size() == 1; }));
  // Sends go only through the slot's current writer, so the first server gets nothing.
  EXPECT_TRUE(first.received().empty());

  // The second service closes: its task ends cleanly and empties the slot for both.
  ASSERT_EQ(*call(&send_text_command, {{"message", "adiós"}}), Json(nullptr));
  ASSERT_TRUE(app.wait_for_events("ws:disconnected", 1, 10s));
  EXPECT_EQ(call(&send_text_command, {{"message", "¿hay alguien?"}}).error(), "No hay conexión WS activa");

  // The first task is still alive and relays its service's messages.
  g_release_first = true;
  ASSERT_TRUE(app.wait_for_events("ws:message", 3, 10s));
  EXPECT_EQ(payloads("ws:message").back(), Json("A2"));
  // Two connections, one disconnect and no reconnects: the clean close of the second task did not
  // start a reconnect.
  EXPECT_EQ(app.events_named("ws:connected").size(), 2u);
  EXPECT_EQ(app.events_named("ws:disconnected").size(), 1u);
  EXPECT_TRUE(app.events_named("ws:reconnecting").empty());
}

}  // namespace
}  // namespace korvik::ws
