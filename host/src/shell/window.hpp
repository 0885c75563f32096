#pragma once
// What the core may do with a window: the five settings that kid-safe mode changes. Each returns the
// platform's error text on failure. Implementations may be called from any thread.
#include <string>

#include "support/result.hpp"

namespace korvik::shell {

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  virtual Status set_fullscreen(bool on) = 0;
  virtual Status set_decorations(bool on) = 0;
  virtual Status set_always_on_top(bool on) = 0;
  virtual Status set_skip_taskbar(bool on) = 0;
  virtual Status set_resizable(bool on) = 0;
};

}  // namespace korvik::shell
