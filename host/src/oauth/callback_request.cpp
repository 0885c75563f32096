#include "oauth/callback_request.hpp"

#include "support/utf8.hpp"

namespace korvik::oauth {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view request_line(std::string_view text) {
  auto lf = text.find('\n');
  if (lf == std::string_view::npos) return text;
  std::string_view line = text.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The second token of `line` split at runs of Unicode white space, or empty.
std::string_view second_token(std::string_view line) {
  int token = 0;
  std::size_t start = 0;
  bool in_token = false;
  for (std::size_t i = 0; i < line.size();) {
    const utf8::Step step = utf8::decode_step(line, i);
    const std::size_t len = step.length;
    const bool space = utf8::is_white_space(step.code_point);
    if (!space && !in_token) {
      in_token = true;
      start = i;
    } else if (space && in_token) {
      in_token = false;
      if (++token == 2) return line.substr(start, i - start);
    }
    i += len;
  }
  if (in_token && ++token == 2) return line.substr(start);
  return {};
}

}  // namespace

std::string percent_decode(std::string_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size();) {
    if (value[i] == '%' && i + 2 < value.size()) {
      int hi = hex_value(value[i + 1]);
      int lo = hex_value(value[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi << 4 | lo);
        i += 3;
        continue;
      }
    }
    bytes += value[i];
    ++i;
  }
  return utf8::decode_lossy(bytes);
}

namespace {

// Calls `fn(name, raw value)` for each "name=value" piece of the request target's query, in order.
template <class Fn>
void for_each_query_parameter(std::string_view request_bytes, Fn&& fn) {
  const std::string text = utf8::decode_lossy(request_bytes);
  std::string_view target = second_token(request_line(text));
  auto question = target.find('?');
  if (question == std::string_view::npos) return;
  std::string_view query = target.substr(question + 1);
  while (true) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    auto eq = piece.find('=');
    if (eq != std::string_view::npos) fn(piece.substr(0, eq), piece.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
}

}  // namespace

CallbackParams parse_callback_request(std::string_view request_bytes) {
  CallbackParams params;
  for_each_query_parameter(request_bytes, [&](std::string_view name, std::string_view value) {
    if (name == "code") {
      params.code = percent_decode(value);
    } else if (name == "state") {
      params.state = percent_decode(value);
    }
  });
  return params;
}

bool is_redirect_request(std::string_view request_bytes) {
  bool found = false;
  for_each_query_parameter(request_bytes, [&](std::string_view name, std::string_view) {
    found = found || name == "code" || name == "state" || name == "error";
  });
  return found;
}

Json callback_payload(const CallbackParams& params, std::uint16_t port) {
  Json payload = Json::object();
  payload["code"] = params.code ? Json(*params.code) : Json(nullptr);
  payload["state"] = params.state ? Json(*params.state) : Json(nullptr);
  payload["port"] = port;
  return payload;
}

}  // namespace korvik::oauth
