#include "shell/sandbox.hpp"

namespace korvik::shell {

std::optional<std::string> sandbox_missing(const SandboxProbe& probe) {
  std::string missing;
  const auto add = [&missing](const char* what) {
    if (!missing.empty()) missing += ", ";
    missing += what;
  };
  if (!probe.launcher_found) add("falta bubblewrap (bwrap)");
  if (!probe.bus_proxy_found) add("falta xdg-dbus-proxy");
  // Only asked once both programs are there.
  if (missing.empty() && !probe.namespaces) add("el sistema no permite crear espacios de nombres de usuario");
  if (missing.empty()) return std::nullopt;
  return missing;
}

}  // namespace korvik::shell
