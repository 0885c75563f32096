#pragma once
// The answer every browser redirect gets: a small page telling the user to go back to the app. Sent byte for
// byte as it stands; Content-Length is the body's length in bytes.
#include <string_view>

namespace korvik::oauth {

inline constexpr std::string_view kCallbackPageBody =
    "<!DOCTYPE html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>Korvik</title></head>"
    "<body style=\"font-family:system-ui,sans-serif;text-align:center;padding-top:4rem;background:#0D0B1A;"
    "color:#F0EEFF\"><h2>\u2705 Sesi\u00f3n iniciada</h2><p>Ya puedes volver a la app de "
    "Korvik.</p></body></html>";

static_assert(kCallbackPageBody.size() == 288, "Content-Length below must match the body");

inline constexpr std::string_view kCallbackResponse =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "Content-Length: 288\r\n"
    "Connection: close\r\n"
    "\r\n"
    "<!DOCTYPE html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>Korvik</title></head>"
    "<body style=\"font-family:system-ui,sans-serif;text-align:center;padding-top:4rem;background:#0D0B1A;"
    "color:#F0EEFF\"><h2>\u2705 Sesi\u00f3n iniciada</h2><p>Ya puedes volver a la app de "
    "Korvik.</p></body></html>";

static_assert(kCallbackResponse.ends_with(kCallbackPageBody));

}  // namespace korvik::oauth
