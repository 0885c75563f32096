#pragma once
// The three session-token commands over the process-wide secret store.
#include "secure_storage/secret_store.hpp"
#include "shell/command.hpp"

namespace korvik::secure_storage {

// The store the app keeps the token in: the Secret Service here.
SecretStore& process_secret_store();

Result<Json> secure_store_session_token_command(const Json& args, CommandContext& ctx);
Result<Json> secure_get_session_token_command(const Json& args, CommandContext& ctx);
Result<Json> secure_delete_session_token_command(const Json& args, CommandContext& ctx);

}  // namespace korvik::secure_storage
