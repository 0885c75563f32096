#pragma once
// The kid-safe commands of the command table. kid_safe_apply and kid_safe_reset_inactivity live with their
// logic (apply.hpp, watchdog.hpp); the small ones are here.
#include <boost/asio/awaitable.hpp>

#include "kid_safe/apply.hpp"
#include "kid_safe/watchdog.hpp"
#include "shell/command.hpp"

namespace korvik::kid_safe {

// kid_safe_check_url {url}: true when allowed. No mode or Off allows everything; a refusal sends UrlBlocked.
boost::asio::awaitable<Result<Json>> check_url_command(Json args, CommandContext ctx);

// kid_safe_get_mode: "off", "soft", "strict", or null before the first apply.
boost::asio::awaitable<Result<Json>> get_mode_command(Json args, CommandContext ctx);

// kid_safe_report_shortcut {shortcut}: in Soft and Strict, a ShortcutBlocked event with the name unchanged.
boost::asio::awaitable<Result<Json>> report_shortcut_command(Json args, CommandContext ctx);

// kid_safe_verify_pin {pin}: checks the PIN's shape for the log and always answers "not_implemented".
Result<Json> verify_pin_command(const Json& args, CommandContext& ctx);

}  // namespace korvik::kid_safe
