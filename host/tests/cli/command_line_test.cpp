#include "cli/command_line.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace korvik::cli {
namespace {

Decision decide_on(std::vector<std::string_view> args, bool development_switches = true) {
  return decide(args, development_switches);
}

TEST(CommandLine, DecidesRunPrintOrRefuse) {
  struct Case {
    std::vector<std::string_view> args;
    bool development_switches;
    bool run;
    bool automation;
    int exit_code;
    std::string_view out_has;
    std::string_view err_has;
  };
  const std::vector<Case> cases = {
      {{}, true, true, false, 0, "", ""},
      {{}, false, true, false, 0, "", ""},
      {{"--automation"}, true, true, true, 0, "", ""},
      {{"--version"}, true, false, false, 0, "Korvik Desktop 0.1.1\n", ""},
      {{"-V"}, false, false, false, 0, "Korvik Desktop 0.1.1\n", ""},
      {{"--help"}, true, false, false, 0, "Uso: korvik-desktop [OPCIÓN]", ""},
      {{"-h"}, false, false, false, 0, "--version", ""},
      {{"--version", "--help"}, true, false, false, 0, "Uso:", ""},
      {{"--bogus"}, true, false, false, 2, "", "korvik-desktop: opción desconocida: «--bogus»"},
      {{"--help", "--bogus"}, true, false, false, 2, "", "opción desconocida: «--bogus»"},
      {{"--version=2"}, true, false, false, 2, "", "opción desconocida: «--version=2»"},
      {{"foto.png"}, true, false, false, 2, "", "argumento inesperado: «foto.png»"},
      {{"-"}, true, false, false, 2, "", "argumento inesperado: «-»"},
      // Without the development switches --automation does not exist: refused like any unknown option.
      {{"--automation"}, false, false, false, 2, "", "opción desconocida: «--automation»"},
  };
  for (const auto& c : cases) {
    std::string label;
    for (auto a : c.args) label += std::string(a) + " ";
    SCOPED_TRACE(label + (c.development_switches ? "(desarrollo)" : "(producción)"));
    Decision d = decide_on(c.args, c.development_switches);
    EXPECT_EQ(d.run, c.run);
    EXPECT_EQ(d.options.automation, c.automation);
    EXPECT_EQ(d.exit_code, c.exit_code);
    if (c.out_has.empty())
      EXPECT_EQ(d.out, "");
    else
      EXPECT_NE(d.out.find(c.out_has), std::string::npos) << d.out;
    if (c.err_has.empty()) {
      EXPECT_EQ(d.err, "");
    } else {
      EXPECT_NE(d.err.find(c.err_has), std::string::npos) << d.err;
      EXPECT_NE(d.err.find("Escribe «korvik-desktop --help» para ver las opciones."), std::string::npos);
    }
  }
}

TEST(CommandLine, HelpNamesAutomationOnlyWhereItExists) {
  EXPECT_NE(help_text(true).find("--automation"), std::string::npos);
  EXPECT_EQ(help_text(false).find("--automation"), std::string::npos);
  EXPECT_NE(help_text(false).find("~/.local/state/korvik-desktop/logs/"), std::string::npos);
}

#ifdef KORVIK_APP_BINARY
struct Ran {
  int status;
  std::string out;
};

// Runs the built program with its standard error folded into standard output. No display is needed: the
// command line is decided before anything else starts.
Ran run_app(const std::string& args) {
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY NO_COLOR=1 '" + std::string(KORVIK_APP_BINARY) +
                        "' " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(CommandLineProgram, AnswersWithoutOpeningAWindow) {
  Ran version = run_app("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Korvik Desktop 0.1.1\n");

  Ran help = run_app("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Uso: korvik-desktop [OPCIÓN]\n", 0), 0u) << help.out;

  Ran unknown = run_app("--ventana-grande");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out,
            "korvik-desktop: opción desconocida: «--ventana-grande»\n"
            "Escribe «korvik-desktop --help» para ver las opciones.\n");
}
#endif

}  // namespace
}  // namespace korvik::cli
