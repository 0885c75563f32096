// The loopback receiver's request reading: any bytes give a payload of valid UTF-8 strings that serialises;
// a request carrying code or state is a redirect; percent-decoding never lengthens, leaves text without "%"
// as it is (after UTF-8 repair), and undoes a full %XX escaping of any bytes.
#include "fuzz_support.hpp"
#include "oauth/callback_request.hpp"
#include "support/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto params = korvik::oauth::parse_callback_request(bytes);
  for (const auto* value : {&params.code, &params.state}) {
    if (*value) FUZZ_CHECK(korvik::fuzz::is_valid_utf8(**value));
  }
  if (params.code || params.state) FUZZ_CHECK(korvik::oauth::is_redirect_request(bytes));
  const std::string payload = korvik::oauth::callback_payload(params, 1).dump();
  FUZZ_CHECK(korvik::Json::parse(payload).at("port") == 1);

  const std::string decoded = korvik::oauth::percent_decode(bytes);
  FUZZ_CHECK(korvik::fuzz::is_valid_utf8(decoded));
  FUZZ_CHECK(decoded.size() <= korvik::utf8::decode_lossy(bytes).size());
  if (bytes.find('%') == std::string_view::npos) FUZZ_CHECK(decoded == korvik::utf8::decode_lossy(bytes));
  // Every byte written as %XX (either case of hex digit) decodes back to the bytes themselves.
  std::string escaped;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    static constexpr char kUpper[] = "0123456789ABCDEF", kLower[] = "0123456789abcdef";
    const char* digits = i % 2 ? kLower : kUpper;
    const auto b = static_cast<unsigned char>(bytes[i]);
    escaped += '%';
    escaped += digits[b >> 4];
    escaped += digits[b & 0xF];
  }
  FUZZ_CHECK(korvik::oauth::percent_decode(escaped) == korvik::utf8::decode_lossy(bytes));
  return 0;
}
