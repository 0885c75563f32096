// Command dispatch over arbitrary JSON arguments with the fake shell. The arguments' text goes through the
// bridge's own reading of a call; every call it lets through reaches a known command, is answered exactly
// once, and its answer (value or error text) serialises as the bridge sends it: valid UTF-8, no longer than a
// fixed size plus a few bytes per input byte (so the work it stands for is linear in the input; libFuzzer's
// -timeout and -report_slow_units watch the time itself). Commands that reach outside the process (keyring,
// microphone, sockets, the realtime link) are left out; their argument binding is the same code and is fuzzed
// by the binding harness.
#include <boost/asio/io_context.hpp>
#include <set>

#include "fuzz_support.hpp"
#include "kid_safe/kid_safe_state.hpp"
#include "lib/dispatch.hpp"
#include "shell/page_call.hpp"
#include "support/json_text.hpp"
#include "testing/fake_app.hpp"
#include "ws/ws_state.hpp"

namespace {

const std::set<std::string_view> kOutside = {
    "secure_store_session_token",
    "secure_get_session_token",
    "secure_delete_session_token",
    "oauth_start_loopback",
    "oauth_cancel_loopback",
    "start_mic_capture",
    "stop_mic_capture",
    "ws_connect",
    "ws_disconnect",
    "ws_send_text",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvik::fuzz::Input input(data, size);
  const auto table = korvik::command_table();
  const auto& entry = table[input.take<std::uint8_t>() % table.size()];
  if (kOutside.contains(entry.name)) return 0;
  const std::string_view args_text = input.take_rest();
  const std::string message =
      R"({"cmd":")" + std::string(entry.name) + R"(","args":)" + std::string(args_text) + "}";
  auto call = korvik::shell::parse_page_call(message);
  if (!call) return 0;  // the bridge answers "llamada al host mal formada"
  FUZZ_CHECK(call->name == entry.name);

  boost::asio::io_context io;
  korvik::testing::FakeApp app(io);
  app.states().manage(std::make_shared<korvik::ws::WsState>());
  app.states().manage(std::make_shared<korvik::kid_safe::KidSafeState>());
  int answers = 0;
  std::string sent;
  const bool handled =
      korvik::dispatch(table, call->name, std::move(call->args), korvik::CommandContext{app, "main"},
                       [&](korvik::Result<korvik::Json> answer) {
                         ++answers;
                         // What the bridge sends: the value's text, or the error text.
                         sent = answer ? korvik::json_text(*answer) : answer.error();
                       });
  FUZZ_CHECK(handled);
  // Asynchronous commands answer on the runtime; detached work they leave (a watcher asleep on the virtual
  // clock) is dropped with the context.
  for (int turn = 0; turn < 1000 && answers == 0; ++turn) {
    io.restart();
    io.poll();
  }
  FUZZ_CHECK(answers == 1);
  FUZZ_CHECK(korvik::fuzz::is_valid_utf8(sent));
  FUZZ_CHECK(sent.size() <= 4096 + 6 * size);
  return 0;
}
