#include "shell/page_call.hpp"

namespace korvik::shell {

namespace {

struct TooDeep {};

}  // namespace

std::optional<PageCall> parse_page_call(std::string_view text) {
  Json message;
  try {
    // The parser itself is iterative; the callback stops it as soon as a value opens too deep, before the
    // tree exists.
    message = Json::parse(
        text,
        [](int depth, Json::parse_event_t event, Json&) {
          if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
              depth >= kMaxPageCallDepth) {
            throw TooDeep{};
          }
          return true;
        },
        /*allow_exceptions=*/false);
  } catch (const TooDeep&) {
    return std::nullopt;
  }
  if (!message.is_object()) return std::nullopt;
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return std::nullopt;
  PageCall call{cmd->get<std::string>(), Json::object()};
  if (auto args = message.find("args"); args != message.end()) call.args = std::move(*args);
  return call;
}

}  // namespace korvik::shell
