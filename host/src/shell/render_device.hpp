#pragma once
// Which GPU render node WebKit's web process is told to use. Left to itself, WebKit asks the GL driver in the
// UI process; on a machine with no render node (software GL: Xvfb, most virtual machines) that question only
// loads Mesa's software driver and its LLVM into the UI process (about 50 MiB resident and 100 ms of the
// first load) to learn that there is none. Told up front that there is no device, WebKit skips it, and the
// web process takes the same software path it would have taken anyway.
#include <optional>
#include <span>
#include <string>

namespace korvik::shell {

// What stands for "no device": a path that exists in the web process's sandbox and is no GPU.
inline constexpr const char* kNoRenderDevice = "/dev/null";

// `dri_entries`: the names in /dev/dri (empty when it is missing). A value to give WebKit, or nothing when a
// render node exists and WebKit should pick it itself.
std::optional<std::string> web_render_device_override(std::span<const std::string> dri_entries);

}  // namespace korvik::shell
