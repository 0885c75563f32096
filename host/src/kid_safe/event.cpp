#include "kid_safe/event.hpp"

#include <algorithm>
#include <vector>

#include "support/log.hpp"

namespace korvik::kid_safe {
namespace {

// A copy whose object keys are inserted in ascending byte order, so the ordered JSON writes them sorted.
Json with_sorted_keys(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(with_sorted_keys(item));
    return out;
  }
  if (!value.is_object()) return value;
  std::vector<const std::string*> keys;
  keys.reserve(value.size());
  for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(&it.key());
  // std::string compares its chars as unsigned: byte order.
  std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  Json out = Json::object();
  for (const std::string* key : keys) out[*key] = with_sorted_keys(value.at(*key));
  return out;
}

}  // namespace

std::string_view wire_name(KidSafeEventType type) {
  switch (type) {
    case KidSafeEventType::ShortcutBlocked:
      return "shortcut_blocked";
    case KidSafeEventType::UrlBlocked:
      return "url_blocked";
    case KidSafeEventType::InactivityWarning:
      return "inactivity_warning";
    case KidSafeEventType::AutoExitInactivity:
      return "auto_exit_inactivity";
    case KidSafeEventType::ModeApplied:
      return "mode_applied";
    case KidSafeEventType::ModeRejectedProd:
      return "mode_rejected_prod";
  }
  return "";
}

std::string dump_for_page(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string kid_safe_event_json(KidSafeEventType type, KidSafeMode mode, const Json& payload,
                                std::int64_t unix_millis) {
  Json cleaned = payload;
  if (cleaned.is_object()) {
    for (std::string_view key : kPersonalDataKeys) cleaned.erase(std::string(key));
  }
  Json event = Json::object();
  event["event_type"] = wire_name(type);
  event["ts_unix_ms"] = static_cast<std::uint64_t>(std::max<std::int64_t>(0, unix_millis));
  event["mode"] = wire_name(mode);
  event["payload"] = with_sorted_keys(cleaned);
  return dump_for_page(event);
}

void emit_kid_safe_event(shell::AppHandle& app, KidSafeEventType type, KidSafeMode mode,
                         const Json& payload) {
  std::string json = kid_safe_event_json(type, mode, payload, app.clock().unix_millis());
  if (auto sent = app.emit_json(kKidSafeEvent, std::move(json)); !sent) {
    log::warn(log::target::kid_safe, "error emitiendo kid_safe:event: " + sent.error());
    return;
  }
  log::info(log::target::kid_safe, "kid_safe event emitido",
            {{"event_type", wire_name(type)}, {"mode", wire_name(mode)}});
}

}  // namespace korvik::kid_safe
