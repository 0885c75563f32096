#include "secure_storage/secure_storage_commands.hpp"

#include "secure_storage/libsecret_store.hpp"
#include "secure_storage/session_token.hpp"
#include "support/args.hpp"

namespace korvik::secure_storage {

SecretStore& process_secret_store() {
  static SecretStore* store = make_secret_service_store().release();
  return *store;
}

Result<Json> secure_store_session_token_command(const Json& args, CommandContext&) {
  auto token = bind_arg<std::string>(args, "token", "secure_store_session_token");
  if (!token) return fail(token.error());
  return store_session_token(process_secret_store(), *token);
}

Result<Json> secure_get_session_token_command(const Json&, CommandContext&) {
  auto token = get_session_token(process_secret_store());
  if (!token) return fail(token.error());
  return *token ? Json(**token) : Json(nullptr);
}

Result<Json> secure_delete_session_token_command(const Json&, CommandContext&) {
  return delete_session_token(process_secret_store());
}

}  // namespace korvik::secure_storage
