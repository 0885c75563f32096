#pragma once
// kid_safe_apply: puts the application into a mode. Checks the request, sets the five window settings, cleans
// and stores the allowlist, restarts the watchdog and reports the result.
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kid_safe/kid_safe_state.hpp"
#include "shell/app_handle.hpp"
#include "shell/command.hpp"
#include "support/json.hpp"

namespace korvik::kid_safe {

inline constexpr std::string_view kAllowOffVariable = "KORVIK_ALLOW_KID_SAFE_OFF";

// The `args` record of kid_safe_apply; its keys are snake_case.
struct ApplyArgs {
  KidSafeMode mode = KidSafeMode::Strict;
  std::vector<std::string> allowlist;               // absent: empty
  std::optional<std::uint64_t> inactivity_minutes;  // absent or null: the mode's default
};

// JSON reader of ApplyArgs (used by the argument binding): throws the reader's exceptions on a missing or
// ill-typed key, an unknown mode, a null allowlist, or minutes that are negative or not whole.
void from_json(const Json& json, ApplyArgs& args);

// Mode Off is accepted only when KORVIK_ALLOW_KID_SAFE_OFF is exactly "1", read at every call.
bool kid_safe_off_allowed();

boost::asio::awaitable<Result<Json>> apply(shell::AppHandle& app, std::shared_ptr<KidSafeState> state,
                                           ApplyArgs args);
boost::asio::awaitable<Result<Json>> apply_command(Json args, CommandContext ctx);

}  // namespace korvik::kid_safe
