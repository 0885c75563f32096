#pragma once
// Kid-safe mode's host state: the applied mode and allowlist behind one awaitable lock, and the inactivity
// generation outside it (watchers compare it with the generation they were started for).
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kid_safe/mode.hpp"
#include "support/async_mutex.hpp"

namespace korvik::kid_safe {

struct KidSafeState {
  static constexpr std::string_view kName = "KidSafeState";

  // Guards `mode` and `allowlist`. Held only to read or write them: never while an address is checked, an
  // event is emitted or a window is changed. The page-load hook only ever tries it.
  AsyncMutex lock;
  std::optional<KidSafeMode> mode;     // empty until the first successful apply, never empty again
  std::vector<std::string> allowlist;  // never empty while a mode is present

  // Bumped (sequentially consistent) by every successful apply and every reset; a watcher whose generation is
  // no longer the current one ends without a word.
  std::atomic<std::uint64_t> inactivity_generation{0};
};

}  // namespace korvik::kid_safe
