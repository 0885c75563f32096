#include "kid_safe/mode.hpp"

namespace korvik::kid_safe {

std::string_view wire_name(KidSafeMode mode) {
  switch (mode) {
    case KidSafeMode::Off:
      return "off";
    case KidSafeMode::Soft:
      return "soft";
    case KidSafeMode::Strict:
      return "strict";
  }
  return "off";
}

std::optional<KidSafeMode> mode_from_wire(std::string_view text) {
  if (text == "off") return KidSafeMode::Off;
  if (text == "soft") return KidSafeMode::Soft;
  if (text == "strict") return KidSafeMode::Strict;
  return std::nullopt;
}

std::uint64_t default_inactivity_minutes(KidSafeMode mode) {
  switch (mode) {
    case KidSafeMode::Off:
      return 30;
    case KidSafeMode::Soft:
      return 10;
    case KidSafeMode::Strict:
      return 5;
  }
  return 30;
}

WindowFlags window_flags(KidSafeMode mode) {
  if (mode == KidSafeMode::Strict) {
    return {.fullscreen = true,
            .decorations = false,
            .always_on_top = true,
            .skip_taskbar = true,
            .resizable = false};
  }
  return {.fullscreen = false,
          .decorations = true,
          .always_on_top = false,
          .skip_taskbar = false,
          .resizable = true};
}

Json to_json(const WindowFlags& flags) {
  Json out = Json::object();
  out["fullscreen"] = flags.fullscreen;
  out["decorations"] = flags.decorations;
  out["always_on_top"] = flags.always_on_top;
  out["skip_taskbar"] = flags.skip_taskbar;
  out["resizable"] = flags.resizable;
  return out;
}

}  // namespace korvik::kid_safe
