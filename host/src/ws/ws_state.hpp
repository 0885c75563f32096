#pragma once
// The realtime link's host state: the slot that holds the write half of the current connection (empty when
// there is none), behind an awaitable lock held for each whole send. The slot is shared: the state, every
// connection task and every heartbeat task hold the same one.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "support/async_mutex.hpp"
#include "support/result.hpp"

namespace korvik::ws {

// The sending side of one WebSocket connection. The receiving side stays inside the connection task; dropping
// a writer does not close the connection. Each call writes one frame and flushes it; a failure carries the
// WebSocket client's text.
class WsWriter {
 public:
  virtual ~WsWriter() = default;
  virtual boost::asio::awaitable<Status> send_text(std::string text) = 0;
  // A close frame with an empty payload (no status code, no reason).
  virtual boost::asio::awaitable<Status> send_close() = 0;
  // A ping frame with an empty payload.
  virtual boost::asio::awaitable<Status> send_ping() = 0;
};

// Time limits of every connection that publishes its write half in a slot. A peer that stops answering ends
// the attempt (and the task backs off and retries as for any failure) instead of holding the link for good.
struct LinkDeadlines {
  // Each phase of opening: TCP connect with TLS, then the WebSocket upgrade.
  std::chrono::milliseconds handshake{20'000};
  // Nothing received for this long ends the connection; a ping goes out at half of it to ask for a pong.
  std::chrono::milliseconds idle{60'000};
  // One frame's write; past it the connection is closed, so whoever holds the slot's lock lets go soon.
  std::chrono::milliseconds write{10'000};
};

struct WriteSlot {
  AsyncMutex lock;
  std::shared_ptr<WsWriter> writer;  // guarded by `lock`; null: no usable connection
  LinkDeadlines deadlines;           // set before the first connection; read by each attempt
};

struct WsState {
  static constexpr std::string_view kName = "WsState";
  std::shared_ptr<WriteSlot> slot = std::make_shared<WriteSlot>();
};

}  // namespace korvik::ws
