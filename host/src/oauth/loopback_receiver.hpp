#pragma once
// The sign-in loopback: an HTTP receiver on 127.0.0.1 that catches the browser's redirect, answers it with a
// fixed page and hands `code`, `state` and its port to the page as the "oauth://callback" event. Requests
// that are not the redirect (a favicon, a probe) are answered and do not use it up; silent clients are
// dropped after a short read deadline; the receiver closes after the redirect, after its lifetime, or when
// the page gives up.
#include <chrono>
#include <cstdint>

#include "shell/app_handle.hpp"
#include "shell/command.hpp"
#include "support/result.hpp"

namespace korvik::oauth {

struct ReceiverTimes {
  // How long one connection may take to send its request (and to take the answer).
  std::chrono::milliseconds read_deadline{3'000};
  // How long the receiver waits for the redirect at all: the page's own limit for a sign-in attempt.
  std::chrono::milliseconds lifetime{180'000};
};

// Binds 127.0.0.1:0 and starts the receiver task on the app's runtime. Returns the port chosen by the system,
// or "No se pudo abrir el listener loopback: " and the system's text.
Result<std::uint16_t> start_loopback(shell::AppHandle& app, ReceiverTimes times = {});

// Ends the receiver on `port` if it still waits; false when there is none.
bool abandon_loopback(std::uint16_t port);

// Command `oauth_start_loopback`: no arguments; answers the port as a JSON number.
boost::asio::awaitable<Result<Json>> start_loopback_command(Json args, CommandContext ctx);

// Command `oauth_cancel_loopback`: `port` (number); the page gave up on that attempt. Answers null, also when
// the receiver has already ended.
boost::asio::awaitable<Result<Json>> cancel_loopback_command(Json args, CommandContext ctx);

}  // namespace korvik::oauth
