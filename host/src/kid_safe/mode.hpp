#pragma once
// The three kid-safe modes, their wire names, and what each mode means for the window and the watchdog.
#include <cstdint>
#include <optional>
#include <string_view>

#include "support/json.hpp"

namespace korvik::kid_safe {

enum class KidSafeMode { Off, Soft, Strict };

// "off", "soft", "strict": how a mode travels in JSON, both ways.
std::string_view wire_name(KidSafeMode mode);
std::optional<KidSafeMode> mode_from_wire(std::string_view text);

// Soft and Strict check addresses, report shortcuts and run the watchdog; Off does none of that.
inline bool is_locked_down(std::optional<KidSafeMode> mode) {
  return mode == KidSafeMode::Soft || mode == KidSafeMode::Strict;
}

// Minutes of inactivity before the warning when the caller gives none: Off 30, Soft 10, Strict 5.
std::uint64_t default_inactivity_minutes(KidSafeMode mode);

// The five window settings of a mode, in the order they are applied.
struct WindowFlags {
  bool fullscreen;
  bool decorations;
  bool always_on_top;
  bool skip_taskbar;
  bool resizable;
};

WindowFlags window_flags(KidSafeMode mode);
// {"fullscreen", "decorations", "always_on_top", "skip_taskbar", "resizable"} in that order.
Json to_json(const WindowFlags& flags);

}  // namespace korvik::kid_safe
