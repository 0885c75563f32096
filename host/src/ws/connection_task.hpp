#pragma once
// The connection task that `ws_connect` starts: connection attempts one after another until one ends cleanly,
// with a fixed back-off between failed ones. The failure count only grows while the task lives.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "shell/app_handle.hpp"
#include "ws/ws_state.hpp"

namespace korvik::ws {

inline constexpr std::array<std::uint32_t, 6> kBackoffSeconds = {1, 2, 4, 8, 16, 30};

// Seconds to wait after a failed attempt, given how many back-off waits the task has already done.
inline std::uint32_t backoff_seconds(std::uint64_t failures) {
  return kBackoffSeconds[failures < kBackoffSeconds.size() ? failures : kBackoffSeconds.size() - 1];
}

// Starts a detached connection task on its own strand of the app's runtime. The caller keeps no handle.
void spawn_connection_task(std::string token, std::shared_ptr<WriteSlot> slot, shell::AppHandle& app);

}  // namespace korvik::ws
