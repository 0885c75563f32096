// The program: logging, plugins, hooks and configuration, then the GTK shell's event loop. The only place that
// knows both the host (lib) and the platform backend (shell/gtk).
#include <csignal>
#include <cstdio>
#include <string_view>

#include "config/build_settings.hpp"
#include "lib/hooks.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "support/log.hpp"

int main(int argc, char** argv) {
  using namespace korvik;
  // Writing to a closed socket must surface as a write error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  if (auto installed = log::install(log::Filter::from_environment(), log::color_from_environment()); !installed) {
    std::fprintf(stderr, "No se pudo instalar el registro: %s\n", installed.error().c_str());
    return 1;
  }
  log::info(log::target::lib, "Korvik Desktop v" + std::string(build::app_version) + " arrancando");

  shell::gtk::ShellOptions options;
  options.plugins = shell::make_standard_plugins();
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  }
  shell::ShellHooks hooks = make_host_hooks();
  options.config = shell::build_app_config();

  if (auto ran = shell::gtk::run(std::move(options), std::move(hooks)); !ran) {
    log::error(log::target::lib, "Error al correr Korvik Desktop", {{"error", ran.error()}});
    std::fprintf(stderr, "Error al correr Korvik Desktop: %s\n", ran.error().c_str());
    return 1;
  }
  return 0;
}
