#include "shell/gtk/sandbox.hpp"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/sandbox.hpp"
#include "support/log.hpp"

namespace korvik::shell::gtk {
namespace {

// The paths WebKit's launcher runs (Debian's build).
constexpr const char* kLauncher = "/usr/bin/bwrap";
constexpr const char* kBusProxy = "/usr/bin/xdg-dbus-proxy";

// A child tries to make the namespaces bubblewrap makes; a kernel or container that forbids them says so
// here, in about a millisecond, instead of as a web process that never starts.
bool namespaces_allowed() {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const bool user = unshare(CLONE_NEWUSER) == 0;
    const bool privileged = !user && geteuid() == 0 && unshare(CLONE_NEWNS | CLONE_NEWPID) == 0;
    _exit(user || privileged ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void configure_sandbox(WebKitWebContext* context) {
  SandboxProbe probe;
  probe.launcher_found = g_file_test(kLauncher, G_FILE_TEST_IS_EXECUTABLE);
  probe.bus_proxy_found = g_file_test(kBusProxy, G_FILE_TEST_IS_EXECUTABLE);
  probe.namespaces = probe.launcher_found && probe.bus_proxy_found && namespaces_allowed();
  if (auto missing = sandbox_missing(probe)) {
    log::warn(log::target::shell, "El proceso web se ejecuta sin aislamiento", {{"motivo", *missing}});
    return;
  }
  // WebKit's launcher already gives the web process the display, PulseAudio (PULSE_SERVER or the user's
  // runtime folder), the sound and render devices, fonts and the GStreamer registry; the microphone is the
  // host's. The web process captures the camera itself: sandboxed it reaches it only through the desktop's
  // camera portal (PipeWire), since no device under /dev can be added. Where no portal offers one the page
  // sees no camera and the lesson goes on without it, as with no camera at all. Nothing else is added.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
}

}  // namespace korvik::shell::gtk
