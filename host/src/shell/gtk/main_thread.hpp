#pragma once
// Marshalling onto the GTK main loop: every GTK and WebKit call happens there, whichever thread asks.
#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "support/result.hpp"

namespace korvik::shell::gtk {

// How long a worker thread waits for the main loop before giving up (the loop may be shutting down).
inline constexpr auto kMainThreadTimeout = std::chrono::seconds(10);

bool on_main_thread();

// Runs `fn` on the main loop without waiting.
void post_to_main(std::function<void()> fn);

// Runs `fn` on the main loop and waits for its result (directly when already there). A main loop that does
// not answer in time gives an error instead of a hang.
template <class T>
Result<T> call_on_main(std::function<Result<T>()> fn) {
  if (on_main_thread()) return fn();
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  post_to_main([promise, fn = std::move(fn)] { promise->set_value(fn()); });
  if (future.wait_for(kMainThreadTimeout) != std::future_status::ready) {
    return fail("la ventana no respondió a tiempo");
  }
  return future.get();
}

}  // namespace korvik::shell::gtk
