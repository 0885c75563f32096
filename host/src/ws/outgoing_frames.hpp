#pragma once
// Follows the bytes a WebSocket client has written, frame by frame, and counts the close frames that went out
// completely. The client library reports a close only when the whole closing handshake is over; this tells
// `ws_disconnect` the moment its close frame has been flushed. No I/O: fed with the bytes of each finished
// write, in order.
#include <array>
#include <cstddef>
#include <cstdint>

namespace korvik::ws {

class OutgoingFrames {
 public:
  // Feeds bytes that were written, continuing where the previous call stopped.
  void consume(const unsigned char* data, std::size_t size);

  std::uint64_t close_frames_written() const { return closes_; }

 private:
  void finish_frame();

  std::array<unsigned char, 14> header_{};  // 2 fixed bytes, up to 8 of extended length, 4 of mask
  std::size_t header_have_ = 0;
  std::size_t header_need_ = 2;
  bool in_payload_ = false;
  std::uint64_t payload_left_ = 0;
  std::uint64_t closes_ = 0;
};

}  // namespace korvik::ws
