#pragma once
// The heartbeat: every 30 seconds a ping through whatever write half the slot holds at that moment. It ends
// when it is cancelled (the clean end of its connection), when a ping fails or when it finds the slot empty.
#include <atomic>
#include <memory>

#include "shell/app_handle.hpp"
#include "support/clock.hpp"
#include "ws/ws_state.hpp"

namespace korvik::ws {

inline constexpr Millis kHeartbeatInterval{30'000};

class HeartbeatHandle {
 public:
  explicit HeartbeatHandle(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}
  // The task sends nothing more; it ends when it next wakes or gets the lock.
  void cancel() { cancelled_->store(true); }

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

// Starts a detached heartbeat task on the app's runtime.
HeartbeatHandle start_heartbeat(std::shared_ptr<WriteSlot> slot, shell::AppHandle& app);

}  // namespace korvik::ws
