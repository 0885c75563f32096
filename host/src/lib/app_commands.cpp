#include "lib/app_commands.hpp"

#include "config/build_settings.hpp"
#include "support/args.hpp"

namespace korvik {

Result<Json> greet_command(const Json& args, CommandContext&) {
  auto name = bind_arg<std::string>(args, "name", "greet");
  if (!name) return fail(name.error());
  return Json("¡Hola, " + *name + "! Bienvenido a Korvik.");
}

Result<Json> get_app_version_command(const Json&, CommandContext&) { return Json(std::string(build::app_version)); }

}  // namespace korvik
