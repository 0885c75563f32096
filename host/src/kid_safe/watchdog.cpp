#include "kid_safe/watchdog.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "kid_safe/event.hpp"
#include "support/log.hpp"

namespace korvik::kid_safe {

boost::asio::awaitable<void> inactivity_watcher(shell::AppHandle& app, std::shared_ptr<KidSafeState> state,
                                                std::uint64_t minutes, std::uint64_t generation) {
  co_await app.clock().sleep_for(std::chrono::minutes(minutes));
  if (state->inactivity_generation.load() != generation) {
    log::debug(log::target::kid_safe, "inactivity watcher cancelado (token desactualizado)",
               {{"token", generation}});
    co_return;
  }

  std::optional<KidSafeMode> mode;
  {
    auto guard = co_await state->lock.lock();
    mode = state->snapshot()->mode;
  }
  // A watcher only exists after an apply stored a mode; without one there is nobody to warn.
  if (!mode) co_return;

  emit_kid_safe_event(app, KidSafeEventType::InactivityWarning, *mode,
                      Json{{"countdown_seconds", kCountdownSeconds}, {"inactivity_minutes", minutes}});

  co_await app.clock().sleep_for(std::chrono::seconds(kCountdownSeconds));
  if (state->inactivity_generation.load() != generation) {
    // Activity was reported (or a mode applied) during the countdown; the page clears its countdown itself.
    log::info(log::target::kid_safe, "inactivity countdown cancelado por input del niño");
    co_return;
  }

  emit_kid_safe_event(app, KidSafeEventType::AutoExitInactivity, *mode,
                      Json{{"inactivity_minutes", minutes}});
  if (auto sent = app.emit_json(kSessionEndEvent, "\"inactivity\""); !sent) {
    log::warn(log::target::kid_safe, "error emitiendo kid_safe:session_end: " + sent.error());
  }
}

void start_inactivity_watcher(shell::AppHandle& app, std::shared_ptr<KidSafeState> state,
                              std::uint64_t minutes, std::uint64_t generation) {
  boost::asio::co_spawn(app.executor(), inactivity_watcher(app, std::move(state), minutes, generation),
                        boost::asio::detached);
}

boost::asio::awaitable<Result<Json>> reset_inactivity(shell::AppHandle& app,
                                                      std::shared_ptr<KidSafeState> state) {
  std::optional<KidSafeMode> mode;
  {
    auto guard = co_await state->lock.lock();
    mode = state->snapshot()->mode;
  }
  if (!mode) co_return fail("kid_safe no aplicado todavía");
  const std::uint64_t minutes = default_inactivity_minutes(*mode);
  const std::uint64_t generation = state->inactivity_generation.fetch_add(1) + 1;
  // In Off the reset only makes earlier watchers stale.
  if (*mode != KidSafeMode::Off) start_inactivity_watcher(app, std::move(state), minutes, generation);
  co_return Json(nullptr);
}

boost::asio::awaitable<Result<Json>> reset_inactivity_command(Json args, CommandContext ctx) {
  auto state = require_state<KidSafeState>(ctx.app);
  if (!state) co_return fail(state.error());
  co_return co_await reset_inactivity(ctx.app, std::move(*state));
}

}  // namespace korvik::kid_safe
