/*
 * Turns the arguments into a Decision without printing or exiting: run the app with its options,
 * print the help or version text, or report a usage error with kUsageExitCode. decide checks every
 * argument first and returns at the first one it does not recognise. Only after that loop does
 * help beat version, and version beat running. help_text and version_text build the texts that get
 * printed.
 */
#include "cli/command_line.hpp"

#include "config/build_settings.hpp"

namespace korvik::cli {
namespace {

constexpr std::string_view kProgram = "korvik-desktop";

Decision print(std::string out) {
  Decision d;
  d.out = std::move(out);
  return d;
}

// The message goes to err followed by a hint to use --help. For example, "--foo" gives
// "korvik-desktop: opción desconocida: «--foo»" and then the hint line.
Decision usage_error(std::string problem) {
  Decision d;
  d.exit_code = kUsageExitCode;
  d.err = std::string(kProgram) + ": " + problem + "\nEscribe «" + std::string(kProgram) +
          " --help» para ver las opciones.\n";
  return d;
}

}  // namespace

std::string help_text(bool development_switches) {
  std::string text =
      "Uso: korvik-desktop [OPCIÓN]\n"
      "Korvik — Tu tutor IA para niños de 5 a 14 años.\n"
      "\n"
      "Opciones:\n"
      "  -h, --help       muestra esta ayuda y termina\n"
      "  -V, --version    muestra la versión y termina\n";
  if (development_switches) {
    text += "      --automation permite que WebKitWebDriver controle la aplicación (solo en desarrollo)\n";
  }
  text +=
      "\n"
      "Si Korvik ya está abierto, su ventana pasa al frente y no se abre otra.\n"
      "Los registros se guardan en $XDG_STATE_HOME/korvik-desktop/logs/\n"
      "(por omisión ~/.local/state/korvik-desktop/logs/).\n";
  return text;
}

std::string version_text() { return "Korvik Desktop " + std::string(build::app_version) + "\n"; }

Decision decide(std::span<const std::string_view> args, bool development_switches) {
  Decision run;
  run.run = true;
  bool help = false;
  bool version = false;
  // An unknown argument returns at once, so "-h --foo" is a usage error rather than help. A lone
  // "-" falls through to the unexpected-argument case.
  for (std::string_view arg : args) {
    if (arg == "-h" || arg == "--help") {
      help = true;
    } else if (arg == "-V" || arg == "--version") {
      version = true;
    } else if (development_switches && arg == "--automation") {
      run.options.automation = true;
    } else if (arg.starts_with("-") && arg != "-") {
      return usage_error("opción desconocida: «" + std::string(arg) + "»");
    } else {
      return usage_error("argumento inesperado: «" + std::string(arg) + "»");
    }
  }
  // Like most tools, help wins over version, and either wins over running.
  if (help) return print(help_text(development_switches));
  if (version) return print(version_text());
  return run;
}

}  // namespace korvik::cli
