#pragma once
// Whether the web process can run in WebKit's sandbox here: it needs bubblewrap, the filtering D-Bus proxy
// and namespaces the kernel lets this user create. Without one of them the sandboxed web process would not
// start at all, so the app then runs it unsandboxed and says so in its log.
#include <optional>
#include <string>

namespace korvik::shell {

struct SandboxProbe {
  bool launcher_found = false;   // bubblewrap
  bool bus_proxy_found = false;  // xdg-dbus-proxy
  bool namespaces = false;       // a new user (or, for root, mount and process) namespace could be made
};

// Empty when the sandbox can be enabled; otherwise what is missing, in Spanish, for the log.
std::optional<std::string> sandbox_missing(const SandboxProbe& probe);

}  // namespace korvik::shell
