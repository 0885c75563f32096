#pragma once
// The session token slot: one keychain item (service "app.korvik.desktop", account "korvik/session_token")
// holding an opaque ASCII token. Every call goes to the store; nothing is kept in memory and the token itself
// is never logged (its length may be).
#include <optional>
#include <string>
#include <string_view>

#include "secure_storage/secret_store.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace korvik::secure_storage {

inline constexpr std::string_view kService = "app.korvik.desktop";
inline constexpr std::string_view kAccount = "korvik/session_token";
inline constexpr std::size_t kMinTokenBytes = 32;
inline constexpr std::size_t kMaxTokenBytes = 8192;

// The four keychain steps' failure texts; the store's own text follows each.
inline constexpr std::string_view kOpenFailed = "abrir la entrada del llavero falló: ";
inline constexpr std::string_view kSetFailed = "guardar el token en el llavero falló: ";
inline constexpr std::string_view kGetFailed = "leer el token del llavero falló: ";
inline constexpr std::string_view kDeleteFailed = "borrar el token del llavero falló: ";
// A stored value that breaks the token rules; the broken rule's text follows.
inline constexpr std::string_view kStoredTokenInvalid = "el token guardado en el llavero no es válido: ";

// The token rules, in order: not empty, 32 to 8192 bytes, ASCII only.
Status check_session_token(std::string_view token);

// {"persisted": true, "backend": <store name>}
Json storage_result(std::string_view backend);

Result<Json> store_session_token(SecretStore& store, std::string_view token);
// The token, or nullopt when none is stored. A stored value that breaks the token rules is an error.
Result<std::optional<std::string>> get_session_token(SecretStore& store);
Result<Json> delete_session_token(SecretStore& store);

}  // namespace korvik::secure_storage
