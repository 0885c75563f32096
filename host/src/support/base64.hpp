#pragma once
// Standard Base64 (RFC 4648 alphabet with "+" and "/", "=" padding), used to hand binary payloads to the page
// as JSON strings.
#include <string>
#include <string_view>

namespace korvik {

std::string base64_encode(std::string_view bytes);

}  // namespace korvik
