#pragma once
#include <string>

#include "support/json.hpp"

namespace korvik {

// The compact text of a value for the page. Strings from outside (a keyring entry, a server's message) may
// hold invalid UTF-8; each bad sequence becomes U+FFFD instead of an exception that would end the process.
inline std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace korvik
