#pragma once
// Kid-safe mode's host state: the applied mode and allowlist, published together as one immutable snapshot,
// the awaitable lock that serialises writers and the commands that read as the Parts describe, and the
// inactivity generation (watchers compare it with the generation they were started for).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kid_safe/mode.hpp"
#include "support/async_mutex.hpp"

namespace korvik::kid_safe {

// One applied (mode, allowlist) pair. Never changed once published: a new apply publishes a new one.
struct KidSafeSnapshot {
  std::optional<KidSafeMode> mode;     // empty until the first successful apply, never empty again
  std::vector<std::string> allowlist;  // never empty while a mode is present
};

class KidSafeState {
 public:
  static constexpr std::string_view kName = "KidSafeState";

  // Held by an apply while it records, and by the commands while they read: never while an address is
  // checked, an event is emitted or a window is changed. The page-load hook never takes it.
  AsyncMutex lock;

  // The last recorded pair (no mode and an empty list before the first). Never takes `lock` and never fails,
  // so a busy lock never makes a navigation check wait or fall back to "allow".
  std::shared_ptr<const KidSafeSnapshot> snapshot() const;

  // Publishes mode and allowlist together; readers see the old pair or the new one, never half of each.
  // Called with `lock` held, so two applies record one after the other.
  void record(KidSafeMode mode, std::vector<std::string> allowlist);

  // Bumped (sequentially consistent) by every successful apply and every reset; a watcher whose generation is
  // no longer the current one ends without a word.
  std::atomic<std::uint64_t> inactivity_generation{0};

 private:
  // Held for a pointer copy or swap only, never across anything that can wait. (libstdc++ 12's
  // atomic<shared_ptr> unlocks its internal spin bit with relaxed order after reading, which ThreadSanitizer
  // rightly reports; a plain mutex says the same thing in a form every tool understands.)
  mutable std::mutex publish_;
  std::shared_ptr<const KidSafeSnapshot> snapshot_ = std::make_shared<const KidSafeSnapshot>();
};

}  // namespace korvik::kid_safe
