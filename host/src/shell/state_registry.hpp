#pragma once
// Per-type registry of host-owned states. The first registration of a type wins; later ones are dropped
// silently. States live as long as the registry (the whole process in the app).
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace korvik::shell {

class StateRegistry {
 public:
  // Returns true when `state` was stored, false when a state of this type already existed (it stays).
  template <class T>
  bool manage(std::shared_ptr<T> state) {
    std::lock_guard lock(mutex_);
    return states_.try_emplace(std::type_index(typeid(T)), std::move(state)).second;
  }

  // The registered state of type T, or null when none is registered yet.
  template <class T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace korvik::shell
