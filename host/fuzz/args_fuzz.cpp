// Argument binding on any JSON arguments the bridge lets through: binding never throws, a success carries the
// key's value, and a failure is the bridge's binding text for that key and command, in valid UTF-8.
#include <optional>

#include "fuzz_support.hpp"
#include "shell/page_call.hpp"
#include "support/args.hpp"

namespace {

template <class T>
void bind(const korvik::Json& args, const std::string& key) {
  auto bound = korvik::bind_arg<T>(args, key, "comando_de_prueba");
  if (!bound) {
    const std::string prefix = "invalid args `" + key + "` for command `comando_de_prueba`: ";
    FUZZ_CHECK(bound.error().starts_with(prefix));
    if (korvik::fuzz::is_valid_utf8(key)) FUZZ_CHECK(korvik::fuzz::is_valid_utf8(bound.error()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvik::fuzz::Input input(data, size);
  const std::string key(input.take_piece());
  auto call = korvik::shell::parse_page_call(R"({"cmd":"c","args":)" + std::string(input.take_rest()) + "}");
  if (!call) return 0;
  const korvik::Json& args = call->args;
  bind<std::string>(args, key);
  bind<bool>(args, key);
  bind<std::uint16_t>(args, key);
  bind<std::int64_t>(args, key);
  bind<double>(args, key);
  bind<std::optional<std::string>>(args, key);
  bind<std::vector<std::string>>(args, key);
  bind<korvik::Json>(args, key);
  auto as_text = korvik::bind_arg<std::string>(args, key, "c");
  if (as_text) FUZZ_CHECK(args.is_object() && args.at(key).is_string() && args.at(key) == *as_text);
  return 0;
}
