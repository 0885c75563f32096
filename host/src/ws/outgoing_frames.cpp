#include "ws/outgoing_frames.hpp"

#include <algorithm>

namespace korvik::ws {

void OutgoingFrames::consume(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    if (in_payload_) {
      std::uint64_t take = std::min<std::uint64_t>(payload_left_, size);
      payload_left_ -= take;
      data += take;
      size -= static_cast<std::size_t>(take);
      if (payload_left_ == 0) finish_frame();
      continue;
    }
    header_[header_have_++] = *data++;
    --size;
    if (header_have_ == 2) {
      unsigned char len7 = header_[1] & 0x7F;
      std::size_t extended = len7 == 126 ? 2 : len7 == 127 ? 8 : 0;
      std::size_t mask = (header_[1] & 0x80) != 0 ? 4 : 0;
      header_need_ = 2 + extended + mask;
    }
    if (header_have_ < header_need_) continue;
    unsigned char len7 = header_[1] & 0x7F;
    std::uint64_t length = len7;
    if (len7 == 126) {
      length = std::uint64_t{header_[2]} << 8 | header_[3];
    } else if (len7 == 127) {
      length = 0;
      for (int i = 2; i < 10; ++i) length = length << 8 | header_[i];
    }
    in_payload_ = true;
    payload_left_ = length;
    if (length == 0) finish_frame();
  }
}

void OutgoingFrames::finish_frame() {
  if ((header_[0] & 0x0F) == 0x8) ++closes_;
  header_have_ = 0;
  header_need_ = 2;
  in_payload_ = false;
  payload_left_ = 0;
}

}  // namespace korvik::ws
