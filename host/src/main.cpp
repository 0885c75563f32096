// The program: logging, plugins, hooks and configuration, then the GTK shell's event loop. The only place
// that knows both the host (lib) and the platform backend (shell/gtk).
#include <csignal>
#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/command_line.hpp"
#include "config/build_settings.hpp"
#include "lib/hooks.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "support/log.hpp"
#include "support/log_file.hpp"

int main(int argc, char** argv) {
  using namespace korvik;
  // Writing to a closed socket must surface as a write error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  // --help, --version and a command line that cannot be understood answer before anything starts.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  cli::Decision command_line = cli::decide(args, build::development_switches);
  if (!command_line.run) {
    std::fputs(command_line.out.c_str(), stdout);
    std::fputs(command_line.err.c_str(), stderr);
    return command_line.exit_code;
  }

  if (auto installed = log::install(log::Filter::from_environment(), log::color_from_environment());
      !installed) {
    std::fprintf(stderr, "No se pudo instalar el registro: %s\n", installed.error().c_str());
    return 1;
  }
  // A copy of the log in files a parent can send; without it the app still runs, logging to standard output.
  if (auto directory = log::log_directory_from_environment(); !directory) {
    log::warn(log::target::lib, "Sin archivo de registro: no hay carpeta de estado (HOME no está definido)");
  } else if (auto added = log::add_file_output(*directory); !added) {
    log::warn(log::target::lib, "Sin archivo de registro", {{"error", added.error()}});
  }
  log::info(log::target::lib, "Korvik Desktop v" + std::string(build::app_version) + " arrancando");

  shell::gtk::ShellOptions options;
  options.plugins = shell::make_standard_plugins();
  options.automation = command_line.options.automation;
  shell::ShellHooks hooks = make_host_hooks();
  options.config = shell::build_app_config();

  if (auto ran = shell::gtk::run(std::move(options), std::move(hooks)); !ran) {
    log::error(log::target::lib, "Error al correr Korvik Desktop", {{"error", ran.error()}});
    std::fprintf(stderr, "Error al correr Korvik Desktop: %s\n", ran.error().c_str());
    return 1;
  }
  return 0;
}
