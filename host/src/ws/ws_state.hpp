#pragma once
// The realtime link's host state: the slot that holds the write half of the current connection (empty when
// there is none), behind an awaitable lock held for each whole send.
#include <memory>

#include "support/async_mutex.hpp"

namespace korvik::ws {

class WsWriter;  // the write half of one connection (defined by the connection code)

struct WsState {
  AsyncMutex lock;
  std::shared_ptr<WsWriter> writer;  // guarded by `lock`
};

}  // namespace korvik::ws
