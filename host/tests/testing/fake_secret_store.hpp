/*
 * Tests call open to get an Item bound by reference to this store and to one (service, account)
 * key. The Item's set, get and delete all act on the store's shared items map, so an item must not
 * outlive its store. The failure switches are read at each call, so a test can arm them after open
 * has already returned an item.
 */
#pragma once
// An in-memory secret store for unit tests; each of its four steps can be told to fail.
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "secure_storage/secret_store.hpp"

namespace korvik::testing {

class FakeSecretStore final : public secure_storage::SecretStore {
 public:
  // When one holds text, that step returns StoreError::other with it and leaves items untouched.
  std::optional<std::string> fail_open, fail_set, fail_get, fail_delete;
  std::map<std::pair<std::string, std::string>, std::string> items;  // (service, account) → password
  // Counts open calls only; item operations do not change it.
  int calls = 0;

  std::string_view backend_name() const override { return "fake-store"; }

  secure_storage::StoreResult<std::unique_ptr<secure_storage::SecretItem>> open(
      std::string_view service, std::string_view account) override {
    ++calls;
    if (fail_open) return std::unexpected(secure_storage::StoreError::other(*fail_open));
    return std::make_unique<Item>(*this, std::pair{std::string(service), std::string(account)});
  }

 private:
  class Item final : public secure_storage::SecretItem {
   public:
    Item(FakeSecretStore& store, std::pair<std::string, std::string> key)
        : store_(store), key_(std::move(key)) {}
    secure_storage::StoreResult<void> set_password(std::string_view password) override {
      if (store_.fail_set) return std::unexpected(secure_storage::StoreError::other(*store_.fail_set));
      store_.items[key_] = std::string(password);
      return {};
    }
    secure_storage::StoreResult<std::string> get_password() override {
      if (store_.fail_get) return std::unexpected(secure_storage::StoreError::other(*store_.fail_get));
      auto it = store_.items.find(key_);
      if (it == store_.items.end()) return std::unexpected(secure_storage::StoreError::no_entry());
      return it->second;
    }
    secure_storage::StoreResult<void> delete_password() override {
      if (store_.fail_delete) return std::unexpected(secure_storage::StoreError::other(*store_.fail_delete));
      // Deleting a key that is absent fails with no_entry, just as get does.
      if (store_.items.erase(key_) == 0) return std::unexpected(secure_storage::StoreError::no_entry());
      return {};
    }

   private:
    FakeSecretStore& store_;
    std::pair<std::string, std::string> key_;
  };
};

}  // namespace korvik::testing
