#pragma once
// A copy of the log in files a parent can send: $XDG_STATE_HOME/korvik-desktop/logs/korvik-desktop.log,
// rotated by size (the current file plus two older ones, 1 MiB each by default). The files get exactly the
// lines standard output gets, through the same filter, without colours. Writing them never stops the app: a
// full disk or a missing folder loses file lines, never standard output.
#include <cstddef>
#include <filesystem>
#include <optional>

#include "support/result.hpp"

namespace korvik::log {

inline constexpr std::size_t kLogFileBytes = 1024 * 1024;
inline constexpr std::size_t kLogFileCount = 3;  // the current file and two rotated ones
inline constexpr const char* kLogFileName = "korvik-desktop.log";

// The folder of the log files, after the XDG base directory rules: $XDG_STATE_HOME when it is an absolute
// path, else $HOME/.local/state; then korvik-desktop/logs. Nothing when neither gives an absolute path.
std::optional<std::filesystem::path> log_directory(const char* xdg_state_home, const char* home);
std::optional<std::filesystem::path> log_directory_from_environment();

// Starts copying every written line to rotating files in `directory` (made if missing, owner-only), replacing
// an earlier file output. Requires an installed facility. Fails, with the reason, when the folder or the file
// cannot be made; the facility then keeps writing to standard output only.
Status add_file_output(const std::filesystem::path& directory, std::size_t max_bytes = kLogFileBytes,
                       std::size_t file_count = kLogFileCount);

}  // namespace korvik::log
