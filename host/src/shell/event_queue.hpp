#pragma once
// Events bound for the page, queued from any thread and drained in batches on the main loop: one script
// evaluation per batch instead of one per event keeps delivery cheap at microphone rates.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace korvik::shell {

struct QueuedEvent {
  std::string name;
  std::string payload_json;
};

class EventQueue {
 public:
  // `wake` is called (from the pushing thread) when the queue goes from empty to non-empty; it must schedule
  // one drain on the main loop.
  explicit EventQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  void push(std::string_view name, std::string payload_json);
  // Takes everything queued so far.
  std::vector<QueuedEvent> drain();

  // The batch as one JSON array of [name, payload] pairs; payloads are embedded as they are (already JSON).
  static std::string batch_json(const std::vector<QueuedEvent>& batch);

 private:
  std::function<void()> wake_;
  std::mutex mutex_;
  std::vector<QueuedEvent> pending_;
};

}  // namespace korvik::shell
