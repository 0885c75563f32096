// Lossy UTF-8 against the WHATWG decoder (what TextDecoder does: one U+FFFD per maximal invalid subpart),
// written out here independently. Valid input comes back unchanged, repairing twice changes nothing, and the
// step decoder walks the same sequences. The corpus is also held against Node's TextDecoder (expected/).
#include "fuzz_support.hpp"
#include "support/utf8.hpp"

namespace {

void append_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The Encoding Standard's UTF-8 decoder, replacement mode.
std::string whatwg_decode(std::string_view bytes) {
  std::string out;
  std::uint32_t cp = 0;
  int needed = 0, seen = 0;
  unsigned lower = 0x80, upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      if (b <= 0x7F) {
        out += static_cast<char>(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
        cp = b & 0xF;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
        cp = b & 0x7;
      } else {
        append_code_point(out, 0xFFFD);
      }
      continue;
    }
    if (b < lower || b > upper) {
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      append_code_point(out, 0xFFFD);
      --i;  // the byte is read again as the start of what follows
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    cp = cp << 6 | (b & 0x3F);
    if (++seen == needed) {
      append_code_point(out, cp);
      cp = 0;
      needed = seen = 0;
    }
  }
  if (needed != 0) append_code_point(out, 0xFFFD);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string reference = whatwg_decode(bytes);
  const std::string repaired = korvik::utf8::decode_lossy(bytes);
  FUZZ_CHECK(repaired == reference);
  // Valid exactly when the decoder has nothing to replace; valid input comes back unchanged.
  FUZZ_CHECK(korvik::utf8::is_valid(bytes) == (reference == bytes));
  FUZZ_CHECK(korvik::utf8::is_valid(repaired));
  FUZZ_CHECK(korvik::utf8::decode_lossy(repaired) == repaired);
  // Stepping through the input one sequence at a time gives the same code points.
  std::string stepped;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto step = korvik::utf8::decode_step(bytes, i);
    FUZZ_CHECK(step.length >= 1 && i + step.length <= bytes.size());
    FUZZ_CHECK(step.valid || step.code_point == 0xFFFD);
    append_code_point(stepped, step.code_point);
    i += step.length;
  }
  FUZZ_CHECK(stepped == reference);
  return 0;
}
