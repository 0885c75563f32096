#include "shell/event_queue.hpp"

#include "support/json_text.hpp"

namespace korvik::shell {

void EventQueue::push(std::string_view name, std::string payload_json) {
  bool was_empty;
  {
    std::lock_guard lock(mutex_);
    was_empty = pending_.empty();
    pending_.push_back({std::string(name), std::move(payload_json)});
  }
  if (was_empty && wake_) wake_();
}

std::vector<QueuedEvent> EventQueue::drain() {
  std::lock_guard lock(mutex_);
  std::vector<QueuedEvent> out;
  out.swap(pending_);
  return out;
}

std::string EventQueue::batch_json(const std::vector<QueuedEvent>& batch) {
  std::size_t size = 2;
  for (const auto& e : batch) size += e.name.size() + e.payload_json.size() + 8;
  std::string out;
  out.reserve(size);
  out += '[';
  bool first = true;
  for (const auto& e : batch) {
    if (!first) out += ',';
    first = false;
    out += '[';
    out += json_text(Json(e.name));
    out += ',';
    out += e.payload_json.empty() ? "null" : e.payload_json;
    out += ']';
  }
  out += ']';
  return out;
}

}  // namespace korvik::shell
