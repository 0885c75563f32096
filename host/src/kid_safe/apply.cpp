/*
 * Handles the kid_safe_apply command in a fixed order: decode and check the arguments, set the
 * main window's flags, record the mode and cleaned allowlist under the state's lock, bump the
 * inactivity generation and start a watcher, then emit an event. Each failure returns early. A
 * rejected Off request or bad minutes changes nothing, but a window setting failing midway stores
 * no new mode. apply_command binds the arguments and fetches the state before calling apply.
 */
#include "kid_safe/apply.hpp"

#include <cstdlib>
#include <string>

#include "config/build_settings.hpp"
#include "kid_safe/allowlist.hpp"
#include "kid_safe/event.hpp"
#include "kid_safe/watchdog.hpp"
#include "support/args.hpp"
#include "support/log.hpp"

namespace korvik::kid_safe {
namespace {

// Throws the json library's type_error, from the same json::exception family that at() and get<>()
// raise here. Every malformed field therefore fails decoding in the same way.
[[noreturn]] void reject(int id, const std::string& what) {
  throw nlohmann::json::type_error::create(id, what, nullptr);
}

const std::string kOffRejected = "Modo 'off' no está permitido en producción (regla #91 ADR-022)";

// One window setting: its error text carries the setting's name.
Status apply_setting(const char* name, Status result) {
  if (!result) return fail(std::string(name) + ": " + result.error());
  return {};
}

// Settings apply in this order and stop at the first failure, whose error names the setting, e.g.
// "set_decorations: …". Settings applied before the failure stay applied.
Status apply_window_flags(shell::Window& window, const WindowFlags& flags) {
  if (auto s = apply_setting("set_fullscreen", window.set_fullscreen(flags.fullscreen)); !s) return s;
  if (auto s = apply_setting("set_decorations", window.set_decorations(flags.decorations)); !s) return s;
  if (auto s = apply_setting("set_always_on_top", window.set_always_on_top(flags.always_on_top)); !s)
    return s;
  if (auto s = apply_setting("set_skip_taskbar", window.set_skip_taskbar(flags.skip_taskbar)); !s) return s;
  if (auto s = apply_setting("set_resizable", window.set_resizable(flags.resizable)); !s) return s;
  return {};
}

}  // namespace

void from_json(const Json& json, ApplyArgs& args) {
  if (!json.is_object()) reject(302, std::string("type must be object, but is ") + json.type_name());

  const std::string mode = json.at("mode").get<std::string>();
  const auto parsed = mode_from_wire(mode);
  if (!parsed) reject(302, "unknown variant for mode, expected one of `off`, `soft`, `strict`");
  args.mode = *parsed;

  // Clearing and resetting first means a reused ApplyArgs keeps nothing from an earlier decode. An
  // absent allowlist stays empty, and clean_allowlist later replaces it with the defaults.
  args.allowlist.clear();
  if (auto it = json.find("allowlist"); it != json.end()) {
    if (!it->is_array()) reject(302, std::string("allowlist: type must be array, but is ") + it->type_name());
    args.allowlist.reserve(it->size());
    for (const auto& item : *it) {
      if (!item.is_string())
        reject(302, std::string("allowlist: type must be string, but is ") + item.type_name());
      args.allowlist.push_back(item.get<std::string>());
    }
  }

  args.inactivity_minutes.reset();
  if (auto it = json.find("inactivity_minutes"); it != json.end() && !it->is_null()) {
    // A null or absent value means no override. 5, or any non-negative signed value, passes. -1 or
    // 2.5 are rejected with the value shown, and a string is rejected with its type name.
    if (it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0)) {
      args.inactivity_minutes = it->get<std::uint64_t>();
    } else if (it->is_number()) {
      reject(302, "inactivity_minutes: type must be an unsigned integer, but is " + it->dump());
    } else {
      reject(302, std::string("inactivity_minutes: type must be number, but is ") + it->type_name());
    }
  }
}

bool kid_safe_off_allowed() {
  if constexpr (!build::development_switches) {
    return false;  // a packaged app is never unlocked from outside
  } else {
    // Only the exact text "1" unlocks; "true" or an empty value do not.
    const char* value = std::getenv(kAllowOffVariable.data());  // the literal ends in a NUL
    return value != nullptr && std::string_view(value) == "1";
  }
}

boost::asio::awaitable<Result<Json>> apply(shell::AppHandle& app, std::shared_ptr<KidSafeState> state,
                                           ApplyArgs args) {
  const KidSafeMode mode = args.mode;

  // The rejection event is emitted before failing, while nothing else has changed yet.
  if (mode == KidSafeMode::Off && !kid_safe_off_allowed()) {
    emit_kid_safe_event(app, KidSafeEventType::ModeRejectedProd, KidSafeMode::Off,
                        Json{{"reason", kOffRejected}});
    co_return fail(kOffRejected);
  }

  // 0 and 31 fail. No value falls back to the mode's default, which is reported even for Off
  // although no watcher starts.
  if (args.inactivity_minutes && (*args.inactivity_minutes < 1 || *args.inactivity_minutes > 30)) {
    co_return fail("inactivity_minutes inválido: " + std::to_string(*args.inactivity_minutes) +
                   " (debe estar entre 1 y 30 — regla #88)");
  }
  const std::uint64_t minutes = args.inactivity_minutes.value_or(default_inactivity_minutes(mode));

  const WindowFlags flags = window_flags(mode);
  shell::Window* window = app.get_window("main");
  if (window == nullptr) co_return fail("Ventana 'main' no encontrada");
  if (auto applied = apply_window_flags(*window, flags); !applied) co_return fail(applied.error());
  log::info(log::target::kid_safe, "window flags aplicados", {{"flags", to_json(flags).dump()}});

  CleanedAllowlist cleaned = clean_allowlist(args.allowlist);
  if (cleaned.dropped > 0) {
    log::warn(
        log::target::kid_safe,
        "sanitize_allowlist_patterns descartó " + std::to_string(cleaned.dropped) + " patrones inválidos",
        {{"dropped", cleaned.dropped}});
  }

  {
    // The lock is held only while recording and is released at the end of this block, before the
    // watcher starts.
    auto guard = co_await state->lock.lock();
    state->record(mode, std::move(cleaned.patterns));
  }

  // fetch_add returns the old counter, so adding 1 gives the value just stored: from 4 it stores
  // and passes 5. Off bumps it too but starts no watcher.
  const std::uint64_t generation = state->inactivity_generation.fetch_add(1) + 1;
  if (mode != KidSafeMode::Off) start_inactivity_watcher(app, state, minutes, generation);

  emit_kid_safe_event(app, KidSafeEventType::ModeApplied, mode,
                      Json{{"inactivity_minutes", minutes}, {"flags", to_json(flags)}});
  co_return Json(nullptr);
}

boost::asio::awaitable<Result<Json>> apply_command(Json args, CommandContext ctx) {
  auto bound = bind_arg<ApplyArgs>(args, "args", "kid_safe_apply");
  if (!bound) co_return fail(bound.error());
  auto state = require_state<KidSafeState>(ctx.app);
  if (!state) co_return fail(state.error());
  co_return co_await apply(ctx.app, std::move(*state), std::move(*bound));
}

}  // namespace korvik::kid_safe
