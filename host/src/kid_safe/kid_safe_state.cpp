#include "kid_safe/kid_safe_state.hpp"

namespace korvik::kid_safe {

std::shared_ptr<const KidSafeSnapshot> KidSafeState::snapshot() const {
  std::lock_guard guard(publish_);
  return snapshot_;
}

void KidSafeState::record(KidSafeMode mode, std::vector<std::string> allowlist) {
  auto next = std::make_shared<const KidSafeSnapshot>(KidSafeSnapshot{mode, std::move(allowlist)});
  std::lock_guard guard(publish_);
  snapshot_.swap(next);  // the old pair is released after the lock, by whoever holds it last
}

}  // namespace korvik::kid_safe
