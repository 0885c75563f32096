// The mic:frame payload writer: for any samples, the text is JSON that reads back as exactly those samples
// with sample_rate 16000, and a reused buffer holds no trace of an earlier, longer frame.
#include <vector>

#include "fuzz_support.hpp"
#include "mic/frame_delivery.hpp"
#include "support/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::int16_t> samples(size / 2);
  if (!samples.empty()) std::memcpy(samples.data(), data, samples.size() * 2);
  std::string out = "{\"samples\":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16],\"sample_rate\":16000} restos";
  korvik::mic::write_mic_frame_json(out, samples);
  const auto parsed = korvik::Json::parse(out, nullptr, false);
  FUZZ_CHECK(!parsed.is_discarded());
  FUZZ_CHECK(parsed.size() == 2 && parsed.at("sample_rate") == 16000);
  FUZZ_CHECK(parsed.at("samples").get<std::vector<std::int16_t>>() == samples);
  const korvik::Json expected = {{"samples", samples}, {"sample_rate", 16000}};
  FUZZ_CHECK(out == expected.dump());
  return 0;
}
