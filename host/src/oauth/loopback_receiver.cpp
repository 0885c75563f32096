#include "oauth/loopback_receiver.hpp"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "oauth/callback_page.hpp"
#include "oauth/callback_request.hpp"
#include "support/log.hpp"

namespace korvik::oauth {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

constexpr std::size_t kRequestBufferSize = 8192;
constexpr int kBacklog = 128;

// Accepts exactly one connection, reads once, answers the page, reports the parameters and closes. Waits for
// the connection without a time limit: the page gives up on its own after a while, and the receiver then
// simply stays open until the process ends.
asio::awaitable<void> receive_redirect(tcp::acceptor acceptor, shell::AppHandle& app) {
  auto [accept_error, socket] = co_await acceptor.async_accept(kTuple);
  if (accept_error) {
    log::warn(log::target::oauth, "oauth loopback accept falló: " + accept_error.message());
    (void)app.emit("oauth://callback", callback_payload({}));
    co_return;
  }

  // One read only, whatever the request's length: the request line comes first, and nothing after it matters.
  std::array<char, kRequestBufferSize> buffer;
  auto [read_error, read] = co_await socket.async_read_some(asio::buffer(buffer), kTuple);
  if (read_error) read = 0;
  CallbackParams params = parse_callback_request(std::string_view(buffer.data(), read));

  // A client that went away makes the write fail; the parameters are reported all the same.
  auto written = co_await asio::async_write(socket, asio::buffer(kCallbackResponse), kTuple);
  (void)written;

  (void)app.emit("oauth://callback", callback_payload(params));

  // The listener first, so that once the browser sees the connection end, the port already refuses.
  boost::system::error_code ignored;
  acceptor.close(ignored);
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace

Result<std::uint16_t> start_loopback(shell::AppHandle& app) try {
  auto failed = [](const boost::system::error_code& ec) {
    return fail("No se pudo abrir el listener loopback: " + ec.message());
  };
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  // The first socket of the runtime also creates its reactor, which throws when that fails.
  tcp::acceptor acceptor(app.executor());
  boost::system::error_code ec;
  if (acceptor.open(endpoint.protocol(), ec); ec) return failed(ec);
  if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec); ec) return failed(ec);
  if (acceptor.bind(endpoint, ec); ec) return failed(ec);
  if (acceptor.listen(kBacklog, ec); ec) return failed(ec);
  const tcp::endpoint bound = acceptor.local_endpoint(ec);
  if (ec) return failed(ec);
  asio::co_spawn(app.executor(), receive_redirect(std::move(acceptor), app), asio::detached);
  return bound.port();
} catch (const boost::system::system_error& e) {
  return fail("No se pudo abrir el listener loopback: " + e.code().message());
}

asio::awaitable<Result<Json>> start_loopback_command(Json, CommandContext ctx) {
  auto port = start_loopback(ctx.app);
  if (!port) co_return fail(port.error());
  co_return Json(*port);
}

}  // namespace korvik::oauth
