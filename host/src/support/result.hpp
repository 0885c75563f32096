#pragma once
// Errors are values: every fallible operation returns the Spanish text the caller shows or logs.
#include <expected>
#include <string>

namespace korvik {

template <class T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

}  // namespace korvik
