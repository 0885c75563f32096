#include "ws/connection_attempt.hpp"

#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <exception>
#include <optional>
#include <type_traits>

#include "support/base64.hpp"
#include "support/log.hpp"
#include "ws/connection_request.hpp"
#include "ws/heartbeat.hpp"
#include "ws/watched_stream.hpp"

namespace korvik::ws {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using boost::system::error_code;
using tcp = asio::ip::tcp;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

using PlainLayer = beast::tcp_stream;
using TlsLayer = beast::ssl_stream<beast::tcp_stream>;

Status to_status(const error_code& ec) {
  if (ec) return fail(ec.message());
  return {};
}

std::string describe_close(const websocket::close_reason& reason) {
  if (reason.code == websocket::close_code::none) return "sin código ni motivo";
  std::string text = "código " + std::to_string(reason.code);
  if (reason.reason.empty()) return text + ", sin motivo";
  return text + ", motivo \"" + std::string(reason.reason.data(), reason.reason.size()) + "\"";
}

// One WebSocket connection. The connection task reads through `ws`; as a WsWriter it is the write half that
// commands and heartbeats send through. Every operation on `ws` runs on `strand_`.
template <class Layer>
class Link final : public WsWriter, public std::enable_shared_from_this<Link<Layer>> {
 public:
  static constexpr bool kTls = std::is_same_v<Layer, TlsLayer>;

  Link(asio::any_io_executor strand, LinkDeadlines deadlines) requires(!kTls)
      : strand_(strand),
        deadlines_(deadlines),
        watch_(std::make_shared<WireWatch>(strand)),
        ws(watch_, strand) {
    configure();
  }

  Link(asio::any_io_executor strand, LinkDeadlines deadlines,
       std::shared_ptr<asio::ssl::context> tls) requires kTls : strand_(strand),
                                                                deadlines_(deadlines),
                                                                tls_(std::move(tls)),
                                                                watch_(std::make_shared<WireWatch>(strand)),
                                                                ws(watch_, strand, *tls_) {
    configure();
  }

  const LinkDeadlines& deadlines() const { return deadlines_; }

  asio::awaitable<Status> send_text(std::string text) override {
    error_code ec =
        co_await asio::co_spawn(strand_, write_text(self(), std::move(text)), asio::use_awaitable);
    co_return to_status(ec);
  }

  asio::awaitable<Status> send_ping() override {
    error_code ec = co_await asio::co_spawn(strand_, write_ping(self()), asio::use_awaitable);
    co_return to_status(ec);
  }

  asio::awaitable<Status> send_close() override {
    error_code ec = co_await asio::co_spawn(strand_, write_close(self()), asio::use_awaitable);
    co_return to_status(ec);
  }

  bool close_started() const { return close_started_; }
  void handshake_done() { watch_->handshake_done = true; }

  // After our close frame, the client library finishes the closing handshake in the background; this waits
  // for its outcome (success: the service answered with its own close frame). On the strand only.
  asio::awaitable<error_code> close_outcome() {
    while (!close_result_) co_await watch_->progress.async_wait(kTuple);
    co_return *close_result_;
  }

 private:
  std::shared_ptr<Link> self() { return this->shared_from_this(); }

  void configure() {
    // Whole messages in one frame each.
    ws.auto_fragment(false);
    ws.control_callback([](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::pong) log::debug(log::target::ws, "Pong recibido");
    });
  }

  // Arms the write deadline for one send: when it passes, the connection is closed, which ends the write
  // (and the receive loop's read) with an error. Disarmed when the returned guard goes.
  struct WriteDeadline {
    std::shared_ptr<asio::steady_timer> timer;
    std::shared_ptr<bool> expired = std::make_shared<bool>(false);

    explicit WriteDeadline(std::shared_ptr<asio::steady_timer> t) : timer(std::move(t)) {}
    WriteDeadline(WriteDeadline&&) noexcept = default;
    ~WriteDeadline() {
      if (timer) timer->cancel();
    }
    error_code outcome(error_code ec) const { return *expired ? error_code(beast::error::timeout) : ec; }
  };
  static WriteDeadline arm_write_deadline(const std::shared_ptr<Link>& link) {
    WriteDeadline deadline{std::make_shared<asio::steady_timer>(link->strand_, link->deadlines_.write)};
    deadline.timer->async_wait([weak = std::weak_ptr<Link>(link), expired = deadline.expired](error_code ec) {
      if (ec) return;
      auto link = weak.lock();
      if (!link) return;
      *expired = true;
      link->abort_connection();
    });
    return deadline;
  }

  void abort_connection() {
    error_code ignored;
    beast::get_lowest_layer(ws).socket().close(ignored);
  }

  static asio::awaitable<error_code> write_text(std::shared_ptr<Link> link, std::string text) {
    auto deadline = arm_write_deadline(link);
    link->ws.text(true);
    auto [ec, written] = co_await link->ws.async_write(asio::buffer(text), kTuple);
    co_return deadline.outcome(ec);
  }

  static asio::awaitable<error_code> write_ping(std::shared_ptr<Link> link) {
    auto deadline = arm_write_deadline(link);
    const websocket::ping_data empty;
    auto [ec] = co_await link->ws.async_ping(empty, kTuple);
    co_return deadline.outcome(ec);
  }

  // Sends a close frame with an empty payload and returns as soon as it has been written: the rest of the
  // closing handshake (the service's answer) is the receive loop's business.
  static asio::awaitable<error_code> write_close(std::shared_ptr<Link> link) {
    if (link->close_started_) co_return asio::error::already_started;
    link->close_started_ = true;
    auto deadline = arm_write_deadline(link);
    const std::uint64_t before = link->watch_->outgoing.close_frames_written();
    link->ws.async_close(websocket::close_reason{}, [link](error_code ec) {
      link->close_result_ = ec;
      link->watch_->progress.cancel();
    });
    while (link->watch_->outgoing.close_frames_written() == before && !link->close_result_) {
      co_await link->watch_->progress.async_wait(kTuple);
    }
    if (link->watch_->outgoing.close_frames_written() != before) co_return error_code{};
    co_return deadline.outcome(*link->close_result_);
  }

  asio::any_io_executor strand_;
  LinkDeadlines deadlines_;
  std::shared_ptr<asio::ssl::context> tls_;
  std::shared_ptr<WireWatch> watch_;
  bool close_started_ = false;
  std::optional<error_code> close_result_;

 public:
  websocket::stream<WatchedStream<Layer>> ws;
};

// Connects `link` as `request` says and performs the opening handshake. Returns the failure's text, if any.
template <class Layer>
asio::awaitable<std::optional<std::string>> open_link(Link<Layer>& link, const ConnectionRequest& request) {
  auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  auto [resolve_error, endpoints] = co_await resolver.async_resolve(request.host, request.port, kTuple);
  if (resolve_error) co_return resolve_error.message();

  // TCP and TLS share one deadline; the upgrade gets its own from the WebSocket layer below.
  beast::get_lowest_layer(link.ws).expires_after(link.deadlines().handshake);
  auto [connect_error, endpoint] = co_await beast::get_lowest_layer(link.ws).async_connect(endpoints, kTuple);
  if (connect_error) co_return connect_error.message();

  if constexpr (Link<Layer>::kTls) {
    auto& tls = link.ws.next_layer().next_layer();
    // SNI carries names only; an address is checked against the certificate's IP entries instead.
    if (!request.host_is_address &&
        SSL_set_tlsext_host_name(tls.native_handle(), request.host.c_str()) != 1) {
      co_return std::string("no se pudo indicar el nombre del servidor para TLS");
    }
    tls.set_verify_mode(asio::ssl::verify_peer);
    tls.set_verify_callback(asio::ssl::host_name_verification(request.host));
    auto [tls_error] = co_await tls.async_handshake(asio::ssl::stream_base::client, kTuple);
    if (tls_error) co_return tls_error.message();
  }

  // From here on the WebSocket layer keeps time: the upgrade's deadline, then the idle deadline with its
  // pings.
  beast::get_lowest_layer(link.ws).expires_never();
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = link.deadlines().handshake;
  timeouts.idle_timeout = link.deadlines().idle;
  timeouts.keep_alive_pings = true;
  link.ws.set_option(timeouts);
  link.ws.set_option(websocket::stream_base::decorator(
      [authorization = request.authorization, version = request.app_version](websocket::request_type& req) {
        req.set(http::field::connection, "Upgrade");
        req.set(http::field::authorization, authorization);
        req.set("X-App-Version", version);
      }));
  websocket::response_type response;
  auto [handshake_error] =
      co_await link.ws.async_handshake(response, request.host_header, request.target, kTuple);
  if (handshake_error) {
    std::string text = handshake_error.message();
    if (handshake_error == websocket::error::upgrade_declined) {
      text += " (HTTP " + std::to_string(response.result_int()) + " " + std::string(response.reason()) + ")";
    }
    co_return text;
  }
  co_return std::nullopt;
}

template <class Layer>
asio::awaitable<AttemptOutcome> run_link(std::shared_ptr<Link<Layer>> link, const ConnectionRequest& request,
                                         std::shared_ptr<WriteSlot> slot, shell::AppHandle& app) {
  // (The result is named before it is tested: GCC 12 miscompiles co_await inside a condition.)
  std::optional<std::string> opened = co_await open_link(*link, request);
  if (opened) co_return AttemptOutcome::failed(std::move(*opened));
  link->handshake_done();

  log::info(log::target::ws, "WS conectado exitosamente");
  (void)app.emit("ws:connected", nullptr);

  {
    auto guard = co_await slot->lock.lock();
    slot->writer = link;
  }
  HeartbeatHandle heartbeat = start_heartbeat(slot, app);

  beast::flat_buffer buffer;
  std::optional<std::string> failure;
  while (true) {
    auto [read_error, size] = co_await link->ws.async_read(buffer, kTuple);
    if (!read_error) {
      auto data = buffer.cdata();
      std::string_view bytes(static_cast<const char*>(data.data()), data.size());
      if (link->ws.got_text()) {
        (void)app.emit("ws:message", Json(std::string(bytes)));
      } else {
        (void)app.emit("ws:binary", Json(base64_encode(bytes)));
      }
      buffer.consume(buffer.size());
      continue;
    }
    if (read_error == websocket::error::closed) break;  // the service closed and we answered
    if (link->close_started()) {
      // Our close frame went out first; the library took over the read to finish the handshake.
      error_code closed = co_await link->close_outcome();
      if (!closed) break;
      if (read_error != asio::error::operation_aborted) closed = read_error;
      failure = closed.message();
    } else {
      failure = read_error.message();
    }
    break;
  }
  // An error end leaves the heartbeat running and the failed write half in the slot, where the next
  // successful handshake replaces it.
  if (failure) co_return AttemptOutcome::failed(std::move(*failure));

  log::info(log::target::ws, "WS close frame: " + describe_close(link->ws.reason()));
  heartbeat.cancel();
  {
    auto guard = co_await slot->lock.lock();
    slot->writer = nullptr;
  }
  (void)app.emit("ws:disconnected", nullptr);
  co_return AttemptOutcome::closed();
}

asio::awaitable<AttemptOutcome> attempt(const std::string& token, std::shared_ptr<WriteSlot> slot,
                                        shell::AppHandle& app) {
  const std::string url = endpoint_url();
  log::info(log::target::ws, "Conectando WS → " + url);
  auto request = build_connection_request(url, token);
  if (!request) co_return AttemptOutcome::failed(request.error());

  auto strand = co_await asio::this_coro::executor;
  if (request->tls) {
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    // The system's trusted roots; SSL_CERT_FILE and SSL_CERT_DIR override them as usual.
    context->set_default_verify_paths();
    auto link = std::make_shared<Link<TlsLayer>>(strand, slot->deadlines, std::move(context));
    co_return co_await run_link(std::move(link), *request, std::move(slot), app);
  }
  auto link = std::make_shared<Link<PlainLayer>>(strand, slot->deadlines);
  co_return co_await run_link(std::move(link), *request, std::move(slot), app);
}

}  // namespace

asio::awaitable<AttemptOutcome> run_connection_attempt(const std::string& token,
                                                       std::shared_ptr<WriteSlot> slot,
                                                       shell::AppHandle& app) {
  try {
    co_return co_await attempt(token, std::move(slot), app);
  } catch (const std::exception& e) {
    co_return AttemptOutcome::failed(e.what());
  }
}

}  // namespace korvik::ws
