#pragma once
// The two microphone commands over the process-wide capture control.
#include "mic/capture_controller.hpp"
#include "shell/command.hpp"

namespace korvik::mic {

// The process-wide capture control: its stop-signal slot, and the audio backend the app captures with.
CaptureController& process_capture();

boost::asio::awaitable<Result<Json>> start_mic_capture_command(Json args, CommandContext ctx);
Result<Json> stop_mic_capture_command(const Json& args, CommandContext& ctx);

}  // namespace korvik::mic
