#pragma once
// The secret-store seam: one generic-password item found by service and account, whose password can be set,
// read and deleted. A missing item is its own outcome, apart from every other failure (which carries the
// store's text). The libsecret backend serves the app; unit tests use an in-memory fake.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace korvik::secure_storage {

struct StoreError {
  enum class Kind { NoEntry, Other };
  Kind kind = Kind::Other;
  std::string text;

  static StoreError no_entry() { return {Kind::NoEntry, {}}; }
  static StoreError other(std::string text) { return {Kind::Other, std::move(text)}; }
};

template <class T>
using StoreResult = std::expected<T, StoreError>;

class SecretItem {
 public:
  virtual ~SecretItem() = default;
  // Creates the item or replaces its password.
  virtual StoreResult<void> set_password(std::string_view password) = 0;
  virtual StoreResult<std::string> get_password() = 0;
  virtual StoreResult<void> delete_password() = 0;
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The name of this store as reported to the web UI ("secret-service", "apple-native").
  virtual std::string_view backend_name() const = 0;
  virtual StoreResult<std::unique_ptr<SecretItem>> open(std::string_view service,
                                                        std::string_view account) = 0;
};

}  // namespace korvik::secure_storage
