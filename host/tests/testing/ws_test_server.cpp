/*
 * Runs the test server. The constructor binds a loopback port chosen by the system, spawns listen
 * on a private io_context and runs that context on its own thread. listen counts each accepted
 * socket and spawns run_session for a plain or TLS stream. A session does the TLS handshake if
 * there is one, reads the HTTP upgrade request itself, records it, and hands the connection to the
 * script, whose calls on ServerConn accept, refuse, read or send. Everything recorded sits in
 * State under one mutex, and each update wakes wait on the test thread; the destructor stops the
 * context and joins the thread.
 */
#include "testing/ws_test_server.hpp"

#include <openssl/ssl.h>
#include <strings.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace korvik::ws::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {
// Awaits return the error code in a tuple instead of throwing, so a client that hangs up ends a
// read with nullopt rather than an exception.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
using PlainLayer = beast::tcp_stream;
using TlsLayer = beast::ssl_stream<beast::tcp_stream>;
}  // namespace

// Case-insensitive, whole-name match; the first matching header wins, so sec-websocket-key finds
// Sec-WebSocket-Key.
std::optional<std::string> Handshake::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), key.size()) == 0) return value;
  }
  return std::nullopt;
}

asio::awaitable<void> ServerConn::read_until_closed() {
  // (No co_await inside a condition: GCC 12 miscompiles it.)
  while (true) {
    std::optional<Message> message = co_await read();
    if (!message) break;
  }
}

struct WsTestServer::State {
  Script script = nullptr;
  std::string option;
  std::optional<asio::ssl::context> tls;  // before `io`: sessions on `io` refer to it
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  std::uint16_t port = 0;

  // Guards the counters and vectors below, which are written on the server thread and read from
  // the test thread.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  int connections = 0;
  int finished = 0;
  std::vector<Handshake> handshakes;
  std::vector<Message> received;
  std::vector<std::pair<websocket::frame_type, std::string>> controls;

  template <class F>
  void update(F&& f) {
    {
      std::lock_guard lock(mutex);
      f();
    }
    // Notified after unlocking; every recorded change wakes any wait in progress.
    changed.notify_all();
  }
};

namespace {

template <class Layer>
class Conn final : public ServerConn {
 public:
  template <class... Args>
  Conn(WsTestServer::State& state, int index, Args&&... args)
      : ServerConn(index, state.option), state_(state), ws(std::forward<Args>(args)...) {}

  asio::awaitable<bool> accept() override {
    // Each write goes out as a single frame, so the client sees exactly the frames the script
    // asked for.
    ws.auto_fragment(false);
    // Beast delivers ping, pong and close frames here while a read is pending, so control frames
    // are recorded only when the script reads.
    ws.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      state_.update([&] { state_.controls.emplace_back(kind, std::string(payload)); });
    });
    // Uses the request run_session already read, so the upgrade is not read twice.
    auto [ec] = co_await ws.async_accept(request, kTuple);
    co_return !ec;
  }

  asio::awaitable<void> refuse(http::status status) override {
    // An HTTP/1.1 answer with Connection: close; drop then closes the socket.
    http::response<http::string_body> response{status, 11};
    response.set(http::field::content_type, "text/plain");
    response.body() = "rechazado";
    response.keep_alive(false);
    response.prepare_payload();
    co_await http::async_write(ws.next_layer(), response, kTuple);
    drop();
  }

  asio::awaitable<std::optional<Message>> read() override {
    beast::flat_buffer buffer;
    auto [ec, size] = co_await ws.async_read(buffer, kTuple);
    if (ec) co_return std::nullopt;
    Message message{ws.got_text(), beast::buffers_to_string(buffer.data())};
    state_.update([&] { state_.received.push_back(message); });
    co_return message;
  }

  asio::awaitable<void> send_text(std::string text) override {
    ws.text(true);
    co_await ws.async_write(asio::buffer(text), kTuple);
  }

  asio::awaitable<void> send_binary(std::string bytes) override {
    ws.binary(true);
    co_await ws.async_write(asio::buffer(bytes), kTuple);
  }

  asio::awaitable<void> send_ping(std::string payload) override {
    websocket::ping_data data;
    data.assign(payload.data(), payload.size());
    co_await ws.async_ping(data, kTuple);
  }

  asio::awaitable<void> send_close(std::uint16_t code, std::string reason) override {
    websocket::close_reason frame;
    if (code != 0) frame = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
    co_await ws.async_close(frame, kTuple);
  }

  asio::awaitable<void> send_raw(std::string bytes) override {
    // Writes to the layer under the WebSocket stream, TCP or TLS, so malformed frames or arbitrary
    // bytes reach the client.
    co_await asio::async_write(ws.next_layer(), asio::buffer(bytes), kTuple);
  }

  void drop() override {
    beast::error_code ignored;
    // Closes the socket directly, with no close frame and no TLS shutdown.
    beast::get_lowest_layer(ws).socket().close(ignored);
  }

  WsTestServer::State& state_;
  websocket::stream<Layer> ws;
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
};

template <class Layer>
asio::awaitable<void> run_session(WsTestServer::State* state, tcp::socket socket, int index) {
  std::unique_ptr<Conn<Layer>> conn;
  std::string server_name;
  if constexpr (std::is_same_v<Layer, TlsLayer>) {
    conn = std::make_unique<Conn<Layer>>(*state, index, std::move(socket), *state->tls);
    auto [ec] = co_await conn->ws.next_layer().async_handshake(asio::ssl::stream_base::server, kTuple);
    // A failed TLS handshake counts as finished but records no handshake and runs no script.
    if (ec) {
      state->update([&] { ++state->finished; });
      co_return;
    }
    if (const char* name =
            SSL_get_servername(conn->ws.next_layer().native_handle(), TLSEXT_NAMETYPE_host_name)) {
      server_name = name;
    }
  } else {
    conn = std::make_unique<Conn<Layer>>(*state, index, std::move(socket));
  }
  // Reading the request here, before any upgrade, is what lets a script refuse with an HTTP
  // status.
  auto [ec, size] = co_await http::async_read(conn->ws.next_layer(), conn->buffer, conn->request, kTuple);
  if (!ec) {
    Handshake seen;
    seen.method = std::string(conn->request.method_string());
    seen.target = std::string(conn->request.target());
    seen.server_name = server_name;
    for (const auto& field : conn->request) seen.headers.emplace_back(field.name_string(), field.value());
    state->update([&] { state->handshakes.push_back(std::move(seen)); });
    co_await state->script(*conn);
  }
  // Counted after the script returns or the request read fails; conn is destroyed when the session
  // ends.
  state->update([&] { ++state->finished; });
}

asio::awaitable<void> listen(WsTestServer::State* state) {
  // index starts at 0 for the first accepted socket and is what ServerConn::index reports.
  for (int index = 0;; ++index) {
    auto [ec, socket] = co_await state->acceptor.async_accept(kTuple);
    if (ec) co_return;
    // Counted before the session starts, so sockets that fail the TLS handshake still count.
    state->update([&] { ++state->connections; });
    if (state->tls) {
      asio::co_spawn(state->io, run_session<TlsLayer>(state, std::move(socket), index), asio::detached);
    } else {
      asio::co_spawn(state->io, run_session<PlainLayer>(state, std::move(socket), index), asio::detached);
    }
  }
}

}  // namespace

WsTestServer::WsTestServer(Script script, std::optional<ServerTls> tls, std::string option)
    : state_(std::make_shared<State>()) {
  state_->script = script;
  state_->option = std::move(option);
  if (tls) {
    state_->tls.emplace(asio::ssl::context::tls_server);
    state_->tls->use_certificate_chain(asio::buffer(tls->cert_pem));
    state_->tls->use_private_key(asio::buffer(tls->key_pem), asio::ssl::context::pem);
  }
  // Port 0 lets the system pick a free port, which is read back into port right after listen.
  tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen();
  state_->port = state_->acceptor.local_endpoint().port();
  asio::co_spawn(state_->io, listen(state_.get()), asio::detached);
  // The thread holds a raw State pointer; the destructor joins it before state_ is released.
  state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

WsTestServer::~WsTestServer() {
  state_->io.stop();
  state_->thread.join();
}

std::uint16_t WsTestServer::port() const { return state_->port; }

std::string WsTestServer::url(std::string_view host, std::string_view path) const {
  return std::string(state_->tls ? "wss://" : "ws://") + std::string(host) + ":" + std::to_string(port()) +
         std::string(path);
}

int WsTestServer::tcp_connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections;
}

int WsTestServer::finished() const {
  std::lock_guard lock(state_->mutex);
  return state_->finished;
}

// Returns a copy taken under the lock, so the test can inspect it while the server keeps
// recording.
std::vector<Handshake> WsTestServer::handshakes() const {
  std::lock_guard lock(state_->mutex);
  return state_->handshakes;
}

std::vector<Message> WsTestServer::received() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

std::vector<std::pair<websocket::frame_type, std::string>> WsTestServer::controls() const {
  std::lock_guard lock(state_->mutex);
  return state_->controls;
}

std::size_t WsTestServer::controls_of(websocket::frame_type kind) const {
  std::lock_guard lock(state_->mutex);
  std::size_t n = 0;
  for (const auto& [k, payload] : state_->controls) n += k == kind;
  return n;
}

bool WsTestServer::wait(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The lock is released at the end of each pass, before done runs again, because done usually
    // calls accessors that take this mutex. The loop wakes on each update or after 10 ms.
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace korvik::ws::testing
