#pragma once
// Internal to the logging facility: where log.cpp takes the file copy from (see log_file.hpp).
#include <spdlog/logger.h>

#include <memory>

#include "support/result.hpp"

namespace korvik::log {

// Every line that passes the filter is also written, uncoloured, to `logger`. Requires an installed facility.
Status set_file_logger(std::shared_ptr<spdlog::logger> logger);

}  // namespace korvik::log
