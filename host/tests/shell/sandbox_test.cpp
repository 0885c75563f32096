// When the web process may run in WebKit's sandbox, and what the log says when it may not.
#include "shell/sandbox.hpp"

#include <gtest/gtest.h>

namespace korvik::shell {
namespace {

TEST(Sandbox, EnabledOnlyWithTheLauncherTheBusProxyAndNamespaces) {
  struct Case {
    SandboxProbe probe;
    std::optional<std::string> missing;
  };
  const Case cases[] = {
      {{true, true, true}, std::nullopt},
      {{false, true, true}, "falta bubblewrap (bwrap)"},
      {{true, false, true}, "falta xdg-dbus-proxy"},
      {{false, false, false}, "falta bubblewrap (bwrap), falta xdg-dbus-proxy"},
      {{true, true, false}, "el sistema no permite crear espacios de nombres de usuario"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sandbox_missing(c.probe), c.missing)
        << c.probe.launcher_found << c.probe.bus_proxy_found << c.probe.namespaces;
  }
}

}  // namespace
}  // namespace korvik::shell
