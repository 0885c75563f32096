#include "support/log_file.hpp"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "support/log_sinks.hpp"

namespace korvik::log {
namespace {

bool absolute(const char* value) { return value != nullptr && value[0] == '/'; }

}  // namespace

std::optional<std::filesystem::path> log_directory(const char* xdg_state_home, const char* home) {
  std::filesystem::path state;
  // The base directory rules: a relative value is invalid and must be ignored.
  if (absolute(xdg_state_home)) {
    state = xdg_state_home;
  } else if (absolute(home)) {
    state = std::filesystem::path(home) / ".local" / "state";
  } else {
    return std::nullopt;
  }
  return state / "korvik-desktop" / "logs";
}

std::optional<std::filesystem::path> log_directory_from_environment() {
  return log_directory(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

Status add_file_output(const std::filesystem::path& directory, std::size_t max_bytes,
                       std::size_t file_count) {
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (ec) return fail("no se pudo crear la carpeta de registros " + directory.string() + ": " + ec.message());
  // Logs speak of a child's sessions: only the owner reads them.
  std::filesystem::permissions(directory, std::filesystem::perms::owner_all, ec);

  std::shared_ptr<spdlog::logger> logger;
  try {
    // spdlog keeps `max_files` rotated files besides the current one.
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>((directory / kLogFileName).string(),
                                                                       max_bytes, file_count - 1);
    logger = std::make_shared<spdlog::logger>("korvik-file", std::move(sink));
  } catch (const std::exception& e) {
    return fail("no se pudo abrir el archivo de registro en " + directory.string() + ": " + e.what());
  }
  logger->set_pattern("%v");
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::trace);
  // A failed write (full disk, file gone) drops that line; it is told once on standard error, never thrown.
  auto told = std::make_shared<std::atomic<bool>>(false);
  logger->set_error_handler([told](const std::string& message) {
    if (!told->exchange(true)) {
      std::fprintf(stderr, "No se pudo escribir en el archivo de registro: %s\n", message.c_str());
    }
  });
  return set_file_logger(std::move(logger));
}

}  // namespace korvik::log
