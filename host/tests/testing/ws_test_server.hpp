#pragma once
// A real WebSocket server on 127.0.0.1 for the realtime link's tests, plain or TLS, on its own thread. Each
// accepted connection runs a script (a captureless coroutine) that decides what the "tutoring service" does:
// accept or refuse the upgrade, send messages, pings, a close frame or raw bytes, drop the connection. The
// server records what it saw: handshake requests, messages, control frames.
#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvik::ws::testing {

struct Message {
  bool text = true;
  std::string data;
  bool operator==(const Message&) const = default;
};

struct Handshake {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string server_name;                                   // TLS SNI, empty without TLS or SNI

  std::optional<std::string> header(std::string_view name) const;
};

// What a script can do with one accepted connection. Every call is made on the server's thread.
class ServerConn {
 public:
  virtual ~ServerConn() = default;
  int index() const { return index_; }                   // 0 for the first connection of the server
  const std::string& option() const { return option_; }  // the server's script option

  virtual boost::asio::awaitable<bool> accept() = 0;  // completes the upgrade
  virtual boost::asio::awaitable<void> refuse(boost::beast::http::status status) = 0;
  // The next message, or nothing once the connection has ended (a close from the client included).
  virtual boost::asio::awaitable<std::optional<Message>> read() = 0;
  // (No braced temporaries as arguments, and no co_await inside a condition: GCC 12 miscompiles both.)
  virtual boost::asio::awaitable<void> send_text(std::string text) = 0;
  virtual boost::asio::awaitable<void> send_binary(std::string bytes) = 0;
  virtual boost::asio::awaitable<void> send_ping(std::string payload) = 0;
  // A close frame; code 0 sends it without code and reason.
  virtual boost::asio::awaitable<void> send_close(std::uint16_t code, std::string reason) = 0;
  virtual boost::asio::awaitable<void> send_raw(std::string bytes) = 0;  // bypasses the framing
  virtual void drop() = 0;                                               // closes the TCP connection now
  boost::asio::awaitable<void> read_until_closed();

 protected:
  ServerConn(int index, std::string option) : index_(index), option_(std::move(option)) {}

 private:
  int index_;
  std::string option_;
};

using Script = boost::asio::awaitable<void> (*)(ServerConn&);

struct ServerTls {
  std::string cert_pem;
  std::string key_pem;
};

class WsTestServer {
 public:
  explicit WsTestServer(Script script, std::optional<ServerTls> tls = std::nullopt, std::string option = {});
  ~WsTestServer();
  WsTestServer(const WsTestServer&) = delete;
  WsTestServer& operator=(const WsTestServer&) = delete;

  std::uint16_t port() const;
  // "ws://" or "wss://" + host + ":" + port + path.
  std::string url(std::string_view host = "127.0.0.1", std::string_view path = "/v1/session/ws") const;

  int tcp_connections() const;
  std::vector<Handshake> handshakes() const;
  std::vector<Message> received() const;
  // Control frames the server received: ping/pong/close and their payloads.
  std::vector<std::pair<boost::beast::websocket::frame_type, std::string>> controls() const;
  std::size_t controls_of(boost::beast::websocket::frame_type kind) const;
  // Connections whose script has finished.
  int finished() const;

  // Waits in real time until `done` holds (checked whenever the server records something).
  bool wait(const std::function<bool()>& done,
            std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace korvik::ws::testing
