#pragma once
// A pass-through layer under the WebSocket stream that watches what the client writes (to learn when a close
// frame has really gone out) and gives the stream a prompt teardown: once the closing handshake is over, or
// the connection has failed, the TCP connection is closed at once instead of waiting for the peer to close
// it.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <memory>
#include <utility>

#include "ws/outgoing_frames.hpp"

namespace korvik::ws {

// Shared by a link and its stream layer; touched only on the link's strand.
struct WireWatch {
  explicit WireWatch(boost::asio::any_io_executor strand)
      : progress(strand, boost::asio::steady_timer::time_point::max()) {}

  // WebSocket frames follow the opening handshake; the HTTP upgrade request before them is not followed.
  bool handshake_done = false;
  OutgoingFrames outgoing;
  // Never expires: cancelled to wake whoever waits for a write to finish or a close to complete.
  boost::asio::steady_timer progress;
};

template <class NextLayer>
class WatchedStream {
 public:
  using next_layer_type = NextLayer;
  using executor_type = typename NextLayer::executor_type;

  template <class... Args>
  explicit WatchedStream(std::shared_ptr<WireWatch> watch, Args&&... args)
      : next_(std::forward<Args>(args)...), watch_(std::move(watch)) {}

  executor_type get_executor() noexcept { return next_.get_executor(); }
  NextLayer& next_layer() noexcept { return next_; }
  const NextLayer& next_layer() const noexcept { return next_; }

  template <class MutableBuffers, class Token>
  auto async_read_some(const MutableBuffers& buffers, Token&& token) {
    return next_.async_read_some(buffers, std::forward<Token>(token));
  }

  template <class ConstBuffers, class Token>
  auto async_write_some(const ConstBuffers& buffers, Token&& token) {
    return boost::asio::async_compose<Token, void(boost::beast::error_code, std::size_t)>(
        WriteSome<ConstBuffers>{next_, watch_, buffers}, token, next_);
  }

 private:
  template <class ConstBuffers>
  struct WriteSome {
    NextLayer& next;
    std::shared_ptr<WireWatch> watch;
    ConstBuffers buffers;
    bool started = false;

    template <class Self>
    void operator()(Self& self, boost::beast::error_code ec = {}, std::size_t written = 0) {
      if (!started) {
        started = true;
        // The initiation copies the buffers before `self` (and this object with it) is moved away.
        const ConstBuffers initial = buffers;
        next.async_write_some(initial, std::move(self));
        return;
      }
      if (written > 0 && watch->handshake_done) {
        std::size_t left = written;
        for (auto it = boost::asio::buffer_sequence_begin(buffers);
             left > 0 && it != boost::asio::buffer_sequence_end(buffers); ++it) {
          boost::asio::const_buffer piece(*it);
          std::size_t take = std::min(left, piece.size());
          watch->outgoing.consume(static_cast<const unsigned char*>(piece.data()), take);
          left -= take;
        }
        watch->progress.cancel();
      }
      self.complete(ec, written);
    }
  };

  NextLayer next_;
  std::shared_ptr<WireWatch> watch_;
};

// Teardown after the closing handshake or a failure: close the TCP connection now. Waiting for the peer to
// close first (or for a TLS close_notify) would leave the task hanging on a peer that never does.
template <class NextLayer>
void teardown(boost::beast::role_type, WatchedStream<NextLayer>& stream, boost::beast::error_code& ec) {
  boost::beast::get_lowest_layer(stream).socket().close(ec);
}

template <class NextLayer, class Handler>
void async_teardown(boost::beast::role_type, WatchedStream<NextLayer>& stream, Handler&& handler) {
  boost::beast::error_code ignored;
  boost::beast::get_lowest_layer(stream).socket().close(ignored);
  auto executor = boost::asio::get_associated_executor(handler, stream.get_executor());
  boost::asio::post(
      executor, boost::beast::bind_front_handler(std::forward<Handler>(handler), boost::beast::error_code{}));
}

}  // namespace korvik::ws
