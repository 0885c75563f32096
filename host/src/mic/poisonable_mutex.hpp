#pragma once
// A mutex around a value that remembers when a holder failed while holding it: if an exception leaves a
// guard's scope, the lock is poisoned and every later lock() fails with the poisoned-lock text, so nobody
// goes on with a value that may have been left half-changed.
#include <atomic>
#include <exception>
#include <mutex>
#include <string_view>
#include <utility>

#include "support/result.hpp"

namespace korvik::mic {

inline constexpr std::string_view kPoisonedLockError = "poisoned lock: another task failed inside";

template <class T>
class PoisonableMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_(other.exceptions_) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ != nullptr && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) {
        owner_->poisoned_.store(true);
      }
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    PoisonableMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // Locks, or fails with the poisoned-lock text (and holds nothing) when an earlier holder failed inside.
  Result<Guard> lock() {
    Guard guard(*this);
    if (poisoned_.load()) return fail(std::string(kPoisonedLockError));
    return Result<Guard>(std::in_place, std::move(guard));
  }

  bool poisoned() const { return poisoned_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace korvik::mic
