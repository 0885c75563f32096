#include "mic/mic_commands.hpp"

#include "mic/pulse_audio_input.hpp"

namespace korvik::mic {

CaptureController& process_capture() {
  // Never destroyed: a detached capture thread may still use it while the process exits.
  static CaptureController* controller = new CaptureController(make_pulse_audio_host());
  return *controller;
}

boost::asio::awaitable<Result<Json>> start_mic_capture_command(Json, CommandContext ctx) {
  auto started = co_await process_capture().start(ctx.app);
  if (!started) co_return fail(started.error());
  co_return Json(nullptr);
}

Result<Json> stop_mic_capture_command(const Json&, CommandContext&) {
  auto stopped = process_capture().stop();
  if (!stopped) return fail(stopped.error());
  return Json(nullptr);
}

}  // namespace korvik::mic
