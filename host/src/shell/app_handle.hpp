#pragma once
// The core's whole view of the desktop shell: event broadcast, windows by label, the state registry, the
// asynchronous runtime, the clock and the system's default URL handler. The GTK backend implements it for the
// app; tests use an in-memory fake.
#include <boost/asio/any_io_executor.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "shell/state_registry.hpp"
#include "shell/window.hpp"
#include "support/clock.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace korvik::shell {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Broadcasts an event to every listener of every webview. `payload_json` is one serialised JSON value.
  // Callable from any thread; fails only when the shell can no longer deliver events.
  virtual Status emit_json(std::string_view event, std::string payload_json) = 0;

  // The window with this label, or null.
  virtual Window* get_window(std::string_view label) = 0;

  virtual StateRegistry& states() = 0;

  // Executor of the asynchronous runtime's worker pool.
  virtual boost::asio::any_io_executor executor() = 0;

  virtual Clock& clock() = 0;

  // Opens a URL with the system's default handler.
  virtual Status open_url(std::string_view url) = 0;

  // Ends the event loop once the current turn is done, so the start routine returns and the process exits
  // with status 0. Bypasses the window's close decision: only for a leave an adult has confirmed. Callable
  // from any thread.
  virtual Status request_exit() = 0;

  // Text that is not valid UTF-8 is sent with U+FFFD in its place rather than failing (or throwing) here.
  Status emit(std::string_view event, const Json& payload) {
    return emit_json(event, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
};

}  // namespace korvik::shell
