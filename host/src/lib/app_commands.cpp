#include "lib/app_commands.hpp"

#include "config/build_settings.hpp"
#include "mic/mic_commands.hpp"
#include "support/args.hpp"
#include "support/log.hpp"

namespace korvik {

Result<Json> greet_command(const Json& args, CommandContext&) {
  auto name = bind_arg<std::string>(args, "name", "greet");
  if (!name) return fail(name.error());
  return Json("¡Hola, " + *name + "! Bienvenido a Korvik.");
}

Result<Json> get_app_version_command(const Json&, CommandContext&) {
  return Json(std::string(build::app_version));
}

Result<Json> close_app_command(const Json& args, CommandContext& ctx) {
  if (auto stopped = mic::stop_mic_capture_command(args, ctx); !stopped) {
    log::warn(log::target::lib, "close_app: no se pudo detener el micrófono: " + stopped.error());
  }
  log::info(log::target::lib, "Cerrando Korvik a pedido de una persona adulta");
  if (auto quit = ctx.app.request_exit(); !quit) return fail(quit.error());
  return Json(nullptr);
}

}  // namespace korvik
