#pragma once
// The program's command line: what a user types in a terminal (--help, --version) and the development switch
// --automation. Pure: the start routine prints the texts and exits with the code this module decides.
#include <span>
#include <string>
#include <string_view>

namespace korvik::cli {

// Exit status of a command line that cannot be understood (the usual convention of command-line tools).
inline constexpr int kUsageExitCode = 2;

struct RunOptions {
  bool automation = false;  // let WebKitWebDriver drive the app
};

// What to do with a command line: either run the app with `options`, or print `out` / `err` and exit with
// `exit_code` without opening a window.
struct Decision {
  bool run = false;
  RunOptions options;
  int exit_code = 0;
  std::string out;
  std::string err;
};

// `args` excludes the program name. `development_switches` says whether --automation exists in this build;
// where it does not, it is an unknown option like any other.
Decision decide(std::span<const std::string_view> args, bool development_switches);

std::string help_text(bool development_switches);
std::string version_text();

}  // namespace korvik::cli
