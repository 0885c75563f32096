#pragma once
// The kid-safe event: the one channel ("kid_safe:event") by which kid-safe mode tells the web UI what it did
// or refused.
#include <cstdint>
#include <string>
#include <string_view>

#include "kid_safe/mode.hpp"
#include "shell/app_handle.hpp"
#include "support/json.hpp"

namespace korvik::kid_safe {

inline constexpr std::string_view kKidSafeEvent = "kid_safe:event";

enum class KidSafeEventType {
  ShortcutBlocked,
  UrlBlocked,
  InactivityWarning,
  AutoExitInactivity,
  ModeApplied,
  ModeRejectedProd,
};

std::string_view wire_name(KidSafeEventType type);

// Keys that never leave the host in an event payload (removed at the payload's top level).
inline constexpr std::string_view kPersonalDataKeys[] = {"child_name", "parent_email", "email",     "name",
                                                         "phone",      "address",      "birthdate", "age"};

// The serialized KidSafeEvent {event_type, ts_unix_ms, mode, payload}: personal-data keys dropped from the
// payload's top level, the payload's object keys (at every depth) in ascending byte order, and ts_unix_ms the
// clock's milliseconds since the Unix epoch (0 before it).
std::string kid_safe_event_json(KidSafeEventType type, KidSafeMode mode, const Json& payload,
                                std::int64_t unix_millis);

// Builds the event with the app's clock and broadcasts it. Never fails towards the caller: the outcome is
// only logged.
void emit_kid_safe_event(shell::AppHandle& app, KidSafeEventType type, KidSafeMode mode, const Json& payload);

// Serializes JSON for the page; text that is not valid UTF-8 is written with U+FFFD instead of failing.
std::string dump_for_page(const Json& value);

}  // namespace korvik::kid_safe
