#include "support/args.hpp"

namespace korvik {

std::string binding_error(std::string_view key, std::string_view command, std::string_view description) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += command;
  out += "`: ";
  out += description;
  return out;
}

}  // namespace korvik
