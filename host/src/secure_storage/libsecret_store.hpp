#pragma once
// The Secret Service backend (libsecret; gnome-keyring, KWallet and others speak it). Each call opens its own
// connection to the service with a session, and every request runs on a private main context under a
// deadline: a service that is absent, locked behind a prompt nobody answers, or silent gives an error text in
// bounded time instead of holding the caller's thread.
#include <chrono>
#include <memory>

#include "secure_storage/secret_store.hpp"

namespace korvik::secure_storage {

inline constexpr std::string_view kSecretServiceBackend = "secret-service";

struct SecretServiceOptions {
  // Longest wait for one request to the Secret Service (opening, storing, reading or deleting).
  std::chrono::milliseconds request_timeout{5000};
};

std::unique_ptr<SecretStore> make_secret_service_store(SecretServiceOptions options = {});

}  // namespace korvik::secure_storage
