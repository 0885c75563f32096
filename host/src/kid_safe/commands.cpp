#include "kid_safe/commands.hpp"

#include <algorithm>

#include "kid_safe/allowlist.hpp"
#include "kid_safe/event.hpp"
#include "support/args.hpp"
#include "support/log.hpp"

namespace korvik::kid_safe {
namespace {

// Reads under the lock, as the commands do, and lets it go before anything else happens.
boost::asio::awaitable<std::shared_ptr<const KidSafeSnapshot>> read_state(KidSafeState& state) {
  auto guard = co_await state.lock.lock();
  co_return state.snapshot();
}

}  // namespace

boost::asio::awaitable<Result<Json>> check_url_command(Json args, CommandContext ctx) {
  auto url = bind_arg<std::string>(args, "url", "kid_safe_check_url");
  if (!url) co_return fail(url.error());
  auto state = require_state<KidSafeState>(ctx.app);
  if (!state) co_return fail(state.error());

  const auto snapshot = co_await read_state(**state);
  if (!is_locked_down(snapshot->mode)) co_return Json(true);
  if (url_allowed(*url, snapshot->allowlist)) co_return Json(true);
  emit_kid_safe_event(ctx.app, KidSafeEventType::UrlBlocked, *snapshot->mode, Json{{"url", *url}});
  co_return Json(false);
}

boost::asio::awaitable<Result<Json>> get_mode_command(Json args, CommandContext ctx) {
  auto state = require_state<KidSafeState>(ctx.app);
  if (!state) co_return fail(state.error());
  const auto snapshot = co_await read_state(**state);
  if (!snapshot->mode) co_return Json(nullptr);
  co_return Json(wire_name(*snapshot->mode));
}

boost::asio::awaitable<Result<Json>> report_shortcut_command(Json args, CommandContext ctx) {
  auto shortcut = bind_arg<std::string>(args, "shortcut", "kid_safe_report_shortcut");
  if (!shortcut) co_return fail(shortcut.error());
  auto state = require_state<KidSafeState>(ctx.app);
  if (!state) co_return fail(state.error());
  const auto snapshot = co_await read_state(**state);
  if (is_locked_down(snapshot->mode)) {
    emit_kid_safe_event(ctx.app, KidSafeEventType::ShortcutBlocked, *snapshot->mode,
                        Json{{"shortcut", *shortcut}});
  }
  co_return Json(nullptr);
}

Result<Json> verify_pin_command(const Json& args, CommandContext& ctx) {
  auto pin = bind_arg<std::string>(args, "pin", "kid_safe_verify_pin");
  if (!pin) return fail(pin.error());
  // Only the shape is looked at, for the log; the PIN itself is never logged, stored or compared.
  const bool four_ascii_digits =
      pin->size() == 4 && std::all_of(pin->begin(), pin->end(), [](char c) { return c >= '0' && c <= '9'; });
  if (pin->empty()) {
    log::warn(log::target::secure_storage, "verify_pin llamado con PIN vacío — rechazando sin tocar storage");
  } else if (!four_ascii_digits) {
    log::warn(log::target::secure_storage,
              "verify_pin llamado con shape inválido — rechazando sin tocar storage");
  } else {
    log::info(log::target::secure_storage, "verify_pin (stub Sprint 10) — Sprint 11 conectará bcrypt");
  }
  return fail("not_implemented");
}

}  // namespace korvik::kid_safe
