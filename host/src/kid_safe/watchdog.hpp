#pragma once
// The inactivity watchdog. Each watcher is a detached task that sleeps, warns, counts down and ends the
// session; it is never cancelled, it just finds on waking that the inactivity generation has moved on.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "kid_safe/kid_safe_state.hpp"
#include "shell/app_handle.hpp"
#include "shell/command.hpp"

namespace korvik::kid_safe {

inline constexpr std::string_view kSessionEndEvent = "kid_safe:session_end";
inline constexpr std::uint64_t kCountdownSeconds = 30;

// Spawns a watcher for `minutes` on the app's runtime and returns at once; nobody keeps its handle.
void start_inactivity_watcher(shell::AppHandle& app, std::shared_ptr<KidSafeState> state,
                              std::uint64_t minutes, std::uint64_t generation);

// The watcher itself (exposed for tests that want to await it).
boost::asio::awaitable<void> inactivity_watcher(shell::AppHandle& app, std::shared_ptr<KidSafeState> state,
                                                std::uint64_t minutes, std::uint64_t generation);

// kid_safe_reset_inactivity: restarts the wait with the mode's default minutes.
boost::asio::awaitable<Result<Json>> reset_inactivity(shell::AppHandle& app,
                                                      std::shared_ptr<KidSafeState> state);
boost::asio::awaitable<Result<Json>> reset_inactivity_command(Json args, CommandContext ctx);

}  // namespace korvik::kid_safe
