#pragma once
// The realtime link's commands: start a connection task, send one text message, close the connection.
#include "shell/command.hpp"

namespace korvik::ws {

// `ws_connect` {idToken}: starts a connection task and answers null at once; the outcome arrives as events.
boost::asio::awaitable<Result<Json>> connect_command(Json args, CommandContext ctx);
// `ws_send_text` {message}: one text frame through the current write half.
boost::asio::awaitable<Result<Json>> send_text_command(Json args, CommandContext ctx);
// `ws_disconnect`: empties the slot and sends a close frame through the write half it held, if any.
boost::asio::awaitable<Result<Json>> disconnect_command(Json args, CommandContext ctx);

}  // namespace korvik::ws
