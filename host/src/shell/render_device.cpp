#include "shell/render_device.hpp"

namespace korvik::shell {

std::optional<std::string> web_render_device_override(std::span<const std::string> dri_entries) {
  for (const auto& name : dri_entries) {
    // Render nodes are renderD128 and up; card* are primary nodes, which WebKit does not render through.
    if (name.starts_with("renderD") && name.size() > 7) return std::nullopt;
  }
  return std::string(kNoRenderDevice);
}

}  // namespace korvik::shell
