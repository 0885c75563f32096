#pragma once
// The sign-in loopback: a one-shot HTTP receiver on 127.0.0.1 that catches the browser's redirect, answers it
// with a fixed page and hands `code` and `state` to the page as the "oauth://callback" event.
#include <cstdint>

#include "shell/command.hpp"
#include "shell/app_handle.hpp"
#include "support/result.hpp"

namespace korvik::oauth {

// Binds 127.0.0.1:0 and starts the receiver task on the app's runtime. Returns the port chosen by the system,
// or "No se pudo abrir el listener loopback: " and the system's text.
Result<std::uint16_t> start_loopback(shell::AppHandle& app);

// Command `oauth_start_loopback`: no arguments; answers the port as a JSON number.
boost::asio::awaitable<Result<Json>> start_loopback_command(Json args, CommandContext ctx);

}  // namespace korvik::oauth
