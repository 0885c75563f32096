#include "shell/command.hpp"

namespace korvik {

std::string missing_state_error(std::string_view type_name) {
  return "estado del host no registrado: " + std::string(type_name);
}

std::string unknown_command_error(std::string_view name) {
  return "comando desconocido: " + std::string(name);
}

}  // namespace korvik
