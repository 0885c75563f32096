// The log line: whatever a message or a field value carries, one event gives one line with no line break and
// no control byte; the only escape characters in a coloured line are its own colour codes. Valid UTF-8 in
// stays valid UTF-8.
#include <algorithm>

#include "fuzz_support.hpp"
#include "support/log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvik::log;
  korvik::fuzz::Input input(data, size);
  const std::string message(input.take_piece());
  Fields fields, plain_fields;
  while (!input.empty() && fields.size() < 8) {
    fields.emplace_back("campo", std::string(input.take_piece()));
    plain_fields.emplace_back("campo", "v");
  }
  constexpr long long kTime = 1'765'766'684'123'456;
  const std::string line = format_line(kTime, Level::Warn, "korvik_desktop_lib::ws", message, fields, false);
  FUZZ_CHECK(std::all_of(line.begin(), line.end(), [](unsigned char c) { return c >= 0x20 && c != 0x7f; }));

  const std::string colored =
      format_line(kTime, Level::Warn, "korvik_desktop_lib::ws", message, fields, true);
  const std::string reference =
      format_line(kTime, Level::Warn, "korvik_desktop_lib::ws", "m", plain_fields, true);
  FUZZ_CHECK(std::count(colored.begin(), colored.end(), '\x1b') ==
             std::count(reference.begin(), reference.end(), '\x1b'));
  FUZZ_CHECK(colored.find_first_of("\r\n") == std::string::npos);

  bool valid = korvik::fuzz::is_valid_utf8(message);
  for (const auto& f : fields) valid = valid && korvik::fuzz::is_valid_utf8(f.value);
  if (valid) FUZZ_CHECK(korvik::fuzz::is_valid_utf8(line));
  return 0;
}
