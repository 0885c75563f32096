#pragma once
// Kid-safe mode's host state: the applied mode and allowlist behind one awaitable lock, and the inactivity
// generation outside it (watchers compare it with the generation they were started for).
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/async_mutex.hpp"

namespace korvik::kid_safe {

enum class KidSafeMode { Off, Soft, Strict };

struct KidSafeState {
  // Guards `mode` and `allowlist`.
  AsyncMutex lock;
  std::optional<KidSafeMode> mode;  // empty until the first successful apply
  std::vector<std::string> allowlist;

  std::atomic<std::uint64_t> inactivity_generation{0};
};

}  // namespace korvik::kid_safe
