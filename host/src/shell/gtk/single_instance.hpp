#pragma once
// One running Korvik per desktop session (GApplication uniqueness on the session bus): the first start owns
// the application id; a later start asks it to bring its window to the front and ends, so two windows never
// fight for the microphone and the sign-in port. Without a session bus every start runs on its own.
#include <functional>
#include <string>

namespace korvik::shell::gtk {

enum class InstanceRole {
  Primary,    // this process owns the id; `on_activate` runs on the main loop when a later start asks
  Secondary,  // another process owns it and has been asked to show its window: this one ends
  Alone,      // uniqueness not wanted or not possible (no session bus): run without it
};

struct InstanceClaim {
  InstanceRole role;
  std::string detail;  // why the process runs alone, for the log
};

// Registers `app_id` on the session bus unless `unique` is false. Call once, on the main thread, before the
// main loop runs; the registration lives as long as the process.
InstanceClaim claim_instance(const std::string& app_id, bool unique, std::function<void()> on_activate);

}  // namespace korvik::shell::gtk
