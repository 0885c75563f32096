#pragma once
// Drives the realtime link in virtual time: the app's runtime is an io_context run on the test thread, so the
// test decides when back-off and heartbeat time passes, while sockets to the test server stay real.
#include <stdlib.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <functional>
#include <thread>

#include "shell/command.hpp"
#include "support/log.hpp"
#include "testing/fake_app.hpp"
#include "ws/commands.hpp"
#include "ws/ws_state.hpp"

namespace korvik::ws::testing {

class LinkHarness {
 public:
  LinkHarness() { app.states().manage(std::make_shared<WsState>()); }

  // Runs the app's handlers (real I/O included) until `done` holds or `timeout` of real time passes.
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      io.restart();
      if (io.run_for(std::chrono::milliseconds(2)) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Lets pending real I/O settle for a moment without moving virtual time.
  void settle(std::chrono::milliseconds real = std::chrono::milliseconds(50)) {
    pump_until([] { return false; }, real);
  }
  // Moves virtual time forward, waking sleepers in order.
  void advance(Millis duration) { clock().run_for(io, duration); }

  Result<Json> call(AsyncCommand command, Json args = Json::object()) {
    auto answer = boost::asio::co_spawn(io, command(std::move(args), CommandContext{app, "main"}),
                                        boost::asio::use_future);
    if (!pump_until([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; })) {
      return fail("sin respuesta");
    }
    return answer.get();
  }
  Result<Json> connect(const std::string& token = "tok") {
    return call(&connect_command, {{"idToken", token}});
  }
  Result<Json> send_text(const std::string& text) { return call(&send_text_command, {{"message", text}}); }
  Result<Json> disconnect() { return call(&disconnect_command); }

  std::size_t count(std::string_view event) const { return app.events_named(event).size(); }
  bool wait_events(std::string_view event, std::size_t n) {
    return pump_until([&] { return count(event) >= n; });
  }
  std::vector<Json> payloads(std::string_view event) const {
    std::vector<Json> out;
    for (const auto& e : app.events_named(event)) out.push_back(e.json());
    return out;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : app.events()) out.push_back(e.name);
    return out;
  }
  std::shared_ptr<WriteSlot> slot() { return app.states().try_get<WsState>()->slot; }
  bool slot_filled() { return slot()->writer != nullptr; }  // the test thread is the only runtime thread
  VirtualClock& clock() { return *app.virtual_clock(); }

  std::size_t log_count(std::string_view needle) const {
    std::size_t n = 0;
    for (const auto& line : logs.lines()) n += line.find(needle) != std::string::npos;
    return n;
  }

  log::Capture logs;
  boost::asio::io_context io;
  korvik::testing::FakeApp app{io};
};

// Sets KORVIK_WS_URL for the lifetime of the object.
class EndpointOverride {
 public:
  explicit EndpointOverride(const std::string& url) { set(url); }
  ~EndpointOverride() { ::unsetenv("KORVIK_WS_URL"); }
  void set(const std::string& url) { ::setenv("KORVIK_WS_URL", url.c_str(), 1); }
};

}  // namespace korvik::ws::testing
