/*
 * Checks the session-token rules and each keychain step against FakeSecretStore, an in-memory
 * store, so no keyring daemon is involved. store_session_token validates the token (not empty, 32
 * to 8192 bytes, ASCII only) before it touches the store, get_session_token applies the same rules
 * to whatever it reads back, and delete_session_token also succeeds when nothing is stored. A
 * failing step answers with its own prefix followed by the store's text. Logging records lengths
 * and whether an item was found, never the token itself.
 */
#include "secure_storage/session_token.hpp"

#include <gtest/gtest.h>

#include "support/log.hpp"
#include "testing/fake_secret_store.hpp"

namespace korvik::secure_storage {
namespace {

using testing::FakeSecretStore;

// 38 ASCII letters plus the two-byte "é" make 40 bytes, which is past the length checks, so only
// the ASCII rule can fail.
std::string accented_40() {
  std::string t(38, 'a');
  t += "é";  // two bytes: 40 in all
  return t;
}

// The length rules are applied to bytes and before the ASCII rule. "ñ" is 2 bytes, so it is too
// short, and 8190 + 2×2 = 8194 bytes is too long rather than non-ASCII.
TEST(SessionTokenRules, CheckedInOrderWithExactTexts) {
  struct Case {
    std::string token;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"", "session token vacío"},
      {std::string(31, 'a'), "session token demasiado corto: 31 chars (mínimo 32)"},
      {std::string(32, 'a'), std::nullopt},
      {std::string(8192, 'z'), std::nullopt},
      {std::string(8193, 'a'), "session token demasiado largo: 8193 chars (máximo 8192)"},
      {accented_40(), "session token contiene caracteres no-ASCII"},
      {"ñ", "session token demasiado corto: 2 chars (mínimo 32)"},  // length is in bytes and comes first
      {std::string(8190, 'a') + "éé", "session token demasiado largo: 8194 chars (máximo 8192)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token.size());
    FakeSecretStore store;
    auto answer = store_session_token(store, c.token);
    if (c.error) {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), *c.error);
      // calls counts accesses to the fake store; zero shows that validation ends the call before
      // the store is opened.
      EXPECT_EQ(store.calls, 0);  // the store is not touched
    } else {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ(answer->dump(), R"({"persisted":true,"backend":"fake-store"})");
      // Items are keyed by the (service, account) pair.
      EXPECT_EQ(store.items.at({"app.korvik.desktop", "korvik/session_token"}), c.token);
    }
  }
}

// A missing item is a success holding an empty optional, not an error.
TEST(SessionToken, WriteReadOverwriteDeleteAndMissingItems) {
  FakeSecretStore store;
  auto missing = get_session_token(store);
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->has_value());

  std::string first(40, 'x'), second(64, 'y');
  ASSERT_TRUE(store_session_token(store, first).has_value());
  EXPECT_EQ(get_session_token(store).value(), first);
  ASSERT_TRUE(store_session_token(store, second).has_value());
  EXPECT_EQ(get_session_token(store).value(), second);

  for (int i = 0; i < 2; ++i) {
    auto deleted = delete_session_token(store);
    ASSERT_TRUE(deleted.has_value());
    EXPECT_EQ(deleted->dump(), R"({"persisted":true,"backend":"fake-store"})");
  }
  EXPECT_FALSE(get_session_token(store).value().has_value());
}

// Another program can write the item: what it holds is checked like a token to be stored, and a value that
// breaks a rule comes back as that rule's error, never as the answer (invalid UTF-8 included).
TEST(SessionToken, AStoredValueThatBreaksTheRulesIsAnErrorOnRead) {
  // "\xff" is not valid UTF-8 and is reported under the non-ASCII rule. Each error is the
  // kStoredTokenInvalid prefix followed by the rule's usual text.
  const std::pair<std::string, std::string> cases[] = {
      {"", "session token vacío"},
      {std::string(31, 'a'), "session token demasiado corto: 31 chars (mínimo 32)"},
      {std::string(8193, 'a'), "session token demasiado largo: 8193 chars (máximo 8192)"},
      {std::string(39, 'a') + "\xff", "session token contiene caracteres no-ASCII"},
      {std::string(38, 'a') + "é", "session token contiene caracteres no-ASCII"},
  };
  for (const auto& [stored, rule] : cases) {
    FakeSecretStore store;
    store.items[{std::string(kService), std::string(kAccount)}] = stored;
    auto read = get_session_token(store);
    ASSERT_FALSE(read) << rule;
    EXPECT_EQ(read.error(), std::string(kStoredTokenInvalid) + rule);
  }
  FakeSecretStore store;
  // 32 bytes is the shortest value that reads back as a token.
  store.items[{std::string(kService), std::string(kAccount)}] = std::string(32, 'z');
  EXPECT_EQ(get_session_token(store).value(), std::string(32, 'z'));
}

// Each case points at one fail_* member of the fake; setting it to "X" makes that step fail.
// Failing open breaks all three operations, while each other step breaks only its own, and an
// empty expected text means that call succeeded.
TEST(SessionToken, EachKeychainStepFailsWithItsOwnTextAndTheStoreText) {
  const std::string token(48, 't');
  struct Case {
    std::optional<std::string> FakeSecretStore::*step;
    std::string expected_store, expected_get, expected_delete;
  };
  const Case cases[] = {
      {&FakeSecretStore::fail_open, "abrir la entrada del llavero falló: X",
       "abrir la entrada del llavero falló: X", "abrir la entrada del llavero falló: X"},
      {&FakeSecretStore::fail_set, "guardar el token en el llavero falló: X", "", ""},
      {&FakeSecretStore::fail_get, "", "leer el token del llavero falló: X", ""},
      {&FakeSecretStore::fail_delete, "", "", "borrar el token del llavero falló: X"},
  };
  for (const auto& c : cases) {
    FakeSecretStore store;
    store.items[{"app.korvik.desktop", "korvik/session_token"}] = token;
    store.*c.step = "X";
    auto stored = store_session_token(store, token);
    auto read = get_session_token(store);
    auto deleted = delete_session_token(store);
    EXPECT_EQ(stored ? "" : stored.error(), c.expected_store);
    EXPECT_EQ(read ? "" : read.error(), c.expected_get);
    EXPECT_EQ(deleted ? "" : deleted.error(), c.expected_delete);
  }
}

// Each of the four calls writes exactly one line, at INFO for store and delete and DEBUG for get.
// token_len=52 is "tok_" (4) plus 40 letters plus "_secreto" (8).
TEST(SessionToken, LogsLengthsAndNeverTheToken) {
  log::Capture capture;
  FakeSecretStore store;
  const std::string token = "tok_" + std::string(40, 'Q') + "_secreto";
  ASSERT_TRUE(store_session_token(store, token).has_value());
  ASSERT_TRUE(get_session_token(store).has_value());
  ASSERT_TRUE(delete_session_token(store).has_value());
  ASSERT_TRUE(get_session_token(store).has_value());
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find(" INFO korvik_desktop_lib::secure_storage: store_session_token backend=fake-store "
                          "service=app.korvik.desktop key=korvik/session_token token_len=52"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find(
                "DEBUG korvik_desktop_lib::secure_storage: get_session_token backend=fake-store found=true"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(
      lines[2].find(" INFO korvik_desktop_lib::secure_storage: delete_session_token backend=fake-store"),
      std::string::npos)
      << lines[2];
  EXPECT_NE(lines[3].find("get_session_token backend=fake-store found=false"), std::string::npos) << lines[3];
  EXPECT_EQ(capture.text().find(token), std::string::npos);

  // Failures are not logged.
  log::Capture failures;
  // A failing set must not leave even a log line in a capture opened after the earlier successes.
  store.fail_set = "denegado";
  EXPECT_FALSE(store_session_token(store, token).has_value());
  EXPECT_TRUE(failures.lines().empty());
}

}  // namespace
}  // namespace korvik::secure_storage
