#pragma once
// One connection attempt of the realtime link: build the request, connect (TCP, then TLS for wss, then the
// upgrade), publish the write half, start a heartbeat and relay everything the service sends as events until
// the connection ends. Runs on the strand of its connection task.
#include <boost/asio/awaitable.hpp>
#include <memory>
#include <string>

#include "shell/app_handle.hpp"
#include "ws/ws_state.hpp"

namespace korvik::ws {

struct AttemptOutcome {
  bool clean = false;  // the closing handshake completed: the task ends for good
  std::string error;   // otherwise, the failure's text for the log line

  static AttemptOutcome closed() { return {true, {}}; }
  static AttemptOutcome failed(std::string text) { return {false, std::move(text)}; }
};

boost::asio::awaitable<AttemptOutcome> run_connection_attempt(const std::string& token,
                                                              std::shared_ptr<WriteSlot> slot,
                                                              shell::AppHandle& app);

}  // namespace korvik::ws
