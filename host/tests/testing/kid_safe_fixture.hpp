#pragma once
// A FakeApp with KidSafeState registered, commands called through the real command table, and virtual time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "kid_safe/kid_safe_state.hpp"
#include "lib/dispatch.hpp"
#include "testing/fake_app.hpp"

namespace korvik::kid_safe {

// Sets (or unsets) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

class KidSafeFixture : public ::testing::Test {
 protected:
  boost::asio::io_context io;
  testing::FakeApp app{io};
  std::shared_ptr<KidSafeState> state = std::make_shared<KidSafeState>();
  ScopedEnv no_override{"KORVIK_ALLOW_KID_SAFE_OFF", std::nullopt};

  KidSafeFixture() { app.states().manage(state); }

  VirtualClock& clock() { return *app.virtual_clock(); }

  // Runs the named command through the command table and lets ready tasks run (virtual time stands still).
  Result<Json> call(std::string_view name, Json args) {
    std::optional<Result<Json>> answer;
    const bool handled = dispatch(command_table(), name, std::move(args), CommandContext{app, "main"},
                                  [&](Result<Json> r) { answer = std::move(r); });
    EXPECT_TRUE(handled) << name;
    advance(Millis(0));
    EXPECT_TRUE(answer.has_value()) << name << " did not answer";
    if (!answer) return fail("sin respuesta");
    return *answer;
  }

  void advance(Millis duration) { clock().run_for(io, duration); }

  std::optional<KidSafeMode> stored_mode() {
    auto guard = state->lock.try_lock();
    EXPECT_TRUE(guard.has_value());
    return state->snapshot()->mode;
  }
  std::vector<std::string> stored_allowlist() {
    auto guard = state->lock.try_lock();
    EXPECT_TRUE(guard.has_value());
    return state->snapshot()->allowlist;
  }

  // The kid_safe:event payloads, parsed.
  std::vector<Json> kid_safe_events() {
    std::vector<Json> out;
    for (const auto& e : app.events_named("kid_safe:event")) out.push_back(e.json());
    return out;
  }
};

}  // namespace korvik::kid_safe
