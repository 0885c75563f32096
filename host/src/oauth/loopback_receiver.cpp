#include "oauth/loopback_receiver.hpp"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <map>
#include <mutex>

#include "oauth/callback_page.hpp"
#include "oauth/callback_request.hpp"
#include "support/args.hpp"
#include "support/log.hpp"

namespace korvik::oauth {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

constexpr std::size_t kRequestBufferSize = 8192;
constexpr int kBacklog = 128;

// What a request that is not the redirect gets: nothing to show, and the receiver keeps waiting.
constexpr std::string_view kNotFoundResponse =
    "HTTP/1.1 404 Not Found\r\n"
    "Content-Length: 0\r\n"
    "Connection: close\r\n"
    "\r\n";

// One receiver: the listener and the connections it is serving, all touched only on its strand. It ends once
// (the redirect answered, its lifetime over, the page gave up, or accepting failed) and then closes
// everything.
class Receiver : public std::enable_shared_from_this<Receiver> {
 public:
  Receiver(tcp::acceptor acceptor, asio::strand<asio::any_io_executor> strand, std::uint16_t port,
           shell::AppHandle& app, ReceiverTimes times)
      : strand_(strand),
        acceptor_(std::move(acceptor)),
        lifetime_(strand),
        port_(port),
        app_(app),
        times_(times) {}

  void start() {
    lifetime_.expires_after(times_.lifetime);
    lifetime_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      if (ec || self->ended_) return;
      log::info(log::target::oauth, "oauth loopback cerrado: no llegó la redirección a tiempo",
                {{"port", self->port_}});
      self->end();
    });
    asio::co_spawn(strand_, accept_loop(shared_from_this()), asio::detached);
  }

  // From any thread: the page gave up on this attempt.
  void abandon() {
    asio::post(strand_, [self = shared_from_this()] { self->end(); });
  }

 private:
  static asio::awaitable<void> accept_loop(std::shared_ptr<Receiver> self) {
    while (!self->ended_) {
      auto [error, socket] = co_await self->acceptor_.async_accept(kTuple);
      if (self->ended_) co_return;
      if (error) {
        log::warn(log::target::oauth, "oauth loopback accept falló: " + error.message());
        (void)self->app_.emit("oauth://callback", callback_payload({}, self->port_));
        self->end();
        co_return;
      }
      auto stream = std::make_shared<boost::beast::tcp_stream>(std::move(socket));
      self->connections_.push_back(stream);
      asio::co_spawn(self->strand_, serve(self, stream), asio::detached);
    }
  }

  // Reads once within the read deadline. The redirect gets the page and ends the receiver; any other request
  // gets an empty 404; a client that says nothing in time is dropped. Either way the others go on.
  static asio::awaitable<void> serve(std::shared_ptr<Receiver> self,
                                     std::shared_ptr<boost::beast::tcp_stream> stream) {
    std::array<char, kRequestBufferSize> buffer;
    stream->expires_after(self->times_.read_deadline);
    auto [read_error, read] = co_await stream->async_read_some(asio::buffer(buffer), kTuple);
    if (read_error) read = 0;
    const std::string_view request(buffer.data(), read);
    const bool redirect = !self->ended_ && is_redirect_request(request);
    if (read > 0 && !self->ended_) {
      stream->expires_after(self->times_.read_deadline);
      // A client that went away makes the write fail; a redirect is reported all the same.
      auto written = co_await asio::async_write(
          *stream, asio::buffer(redirect ? kCallbackResponse : kNotFoundResponse), kTuple);
      (void)written;
    }
    if (redirect && !self->ended_) {
      (void)self->app_.emit("oauth://callback",
                            callback_payload(parse_callback_request(request), self->port_));
      self->end();
    }
    self->drop(stream);
  }

  void drop(const std::shared_ptr<boost::beast::tcp_stream>& stream) {
    boost::system::error_code ignored;
    stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream->socket().close(ignored);
    std::erase(connections_, stream);
  }

  // The listener first, so that once the browser sees its connection end, the port already refuses.
  void end();

  asio::strand<asio::any_io_executor> strand_;
  tcp::acceptor acceptor_;
  asio::steady_timer lifetime_;
  std::uint16_t port_;
  shell::AppHandle& app_;
  ReceiverTimes times_;
  bool ended_ = false;
  std::vector<std::shared_ptr<boost::beast::tcp_stream>> connections_;
};

// Receivers that are still waiting, by port, so the page can end the one it gave up on.
std::mutex g_receivers_mutex;
std::map<std::uint16_t, std::weak_ptr<Receiver>> g_receivers;

void Receiver::end() {
  if (ended_) return;
  ended_ = true;
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  lifetime_.cancel();
  for (auto& connection : std::vector(connections_)) drop(connection);
  std::lock_guard lock(g_receivers_mutex);
  auto it = g_receivers.find(port_);
  if (it != g_receivers.end() && it->second.lock().get() == this) g_receivers.erase(it);
}

}  // namespace

Result<std::uint16_t> start_loopback(shell::AppHandle& app, ReceiverTimes times) try {
  auto failed = [](const boost::system::error_code& ec) {
    return fail("No se pudo abrir el listener loopback: " + ec.message());
  };
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  auto strand = asio::make_strand(app.executor());
  // The first socket of the runtime also creates its reactor, which throws when that fails.
  tcp::acceptor acceptor(strand);
  boost::system::error_code ec;
  if (acceptor.open(endpoint.protocol(), ec); ec) return failed(ec);
  if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec); ec) return failed(ec);
  if (acceptor.bind(endpoint, ec); ec) return failed(ec);
  if (acceptor.listen(kBacklog, ec); ec) return failed(ec);
  const tcp::endpoint bound = acceptor.local_endpoint(ec);
  if (ec) return failed(ec);
  auto receiver = std::make_shared<Receiver>(std::move(acceptor), strand, bound.port(), app, times);
  {
    std::lock_guard lock(g_receivers_mutex);
    g_receivers[bound.port()] = receiver;
  }
  receiver->start();
  return bound.port();
} catch (const boost::system::system_error& e) {
  return fail("No se pudo abrir el listener loopback: " + e.code().message());
}

bool abandon_loopback(std::uint16_t port) {
  std::shared_ptr<Receiver> receiver;
  {
    std::lock_guard lock(g_receivers_mutex);
    auto it = g_receivers.find(port);
    if (it == g_receivers.end()) return false;
    receiver = it->second.lock();
    g_receivers.erase(it);
  }
  if (receiver) receiver->abandon();
  return receiver != nullptr;
}

asio::awaitable<Result<Json>> start_loopback_command(Json, CommandContext ctx) {
  auto port = start_loopback(ctx.app);
  if (!port) co_return fail(port.error());
  co_return Json(*port);
}

asio::awaitable<Result<Json>> cancel_loopback_command(Json args, CommandContext) {
  auto port = bind_arg<std::uint16_t>(args, "port", "oauth_cancel_loopback");
  if (!port) co_return fail(port.error());
  abandon_loopback(*port);
  co_return Json(nullptr);
}

}  // namespace korvik::oauth
