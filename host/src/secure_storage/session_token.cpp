#include "secure_storage/session_token.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "support/log.hpp"

namespace korvik::secure_storage {
namespace {

constexpr auto kTarget = log::target::secure_storage;

std::string failed(std::string_view step, const StoreError& error) { return std::string(step) + error.text; }

}  // namespace

Status check_session_token(std::string_view token) {
  if (token.empty()) return fail("session token vacío");
  if (token.size() < kMinTokenBytes) {
    return fail(
        fmt::format("session token demasiado corto: {} chars (mínimo {})", token.size(), kMinTokenBytes));
  }
  if (token.size() > kMaxTokenBytes) {
    return fail(
        fmt::format("session token demasiado largo: {} chars (máximo {})", token.size(), kMaxTokenBytes));
  }
  if (!std::all_of(token.begin(), token.end(), [](unsigned char c) { return c < 0x80; })) {
    return fail("session token contiene caracteres no-ASCII");
  }
  return {};
}

Json storage_result(std::string_view backend) {
  Json result = Json::object();
  result["persisted"] = true;
  result["backend"] = std::string(backend);
  return result;
}

Result<Json> store_session_token(SecretStore& store, std::string_view token) {
  if (auto valid = check_session_token(token); !valid) return fail(valid.error());
  auto item = store.open(kService, kAccount);
  if (!item) return fail(failed(kOpenFailed, item.error()));
  if (auto set = (*item)->set_password(token); !set) return fail(failed(kSetFailed, set.error()));
  log::info(kTarget, "store_session_token",
            {{"backend", store.backend_name()},
             {"service", kService},
             {"key", kAccount},
             {"token_len", token.size()}});
  return storage_result(store.backend_name());
}

Result<std::optional<std::string>> get_session_token(SecretStore& store) {
  auto item = store.open(kService, kAccount);
  if (!item) return fail(failed(kOpenFailed, item.error()));
  std::optional<std::string> token;
  if (auto password = (*item)->get_password()) {
    token = std::move(*password);
  } else if (password.error().kind != StoreError::Kind::NoEntry) {
    return fail(failed(kGetFailed, password.error()));
  }
  // Another program may have written the item: a value that this store would never have accepted is not
  // handed on (it might not even be text).
  if (token) {
    if (auto valid = check_session_token(*token); !valid)
      return fail(std::string(kStoredTokenInvalid) + valid.error());
  }
  log::debug(kTarget, "get_session_token", {{"backend", store.backend_name()}, {"found", token.has_value()}});
  return token;
}

Result<Json> delete_session_token(SecretStore& store) {
  auto item = store.open(kService, kAccount);
  if (!item) return fail(failed(kOpenFailed, item.error()));
  if (auto deleted = (*item)->delete_password();
      !deleted && deleted.error().kind != StoreError::Kind::NoEntry) {
    return fail(failed(kDeleteFailed, deleted.error()));
  }
  log::info(kTarget, "delete_session_token", {{"backend", store.backend_name()}});
  return storage_result(store.backend_name());
}

}  // namespace korvik::secure_storage
