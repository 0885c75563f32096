// The token store against a real gnome-keyring-daemon on a private session bus, both started once by this
// test binary in a temporary home.
#include "secure_storage/libsecret_store.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <fstream>

#include "secure_storage/secure_storage_commands.hpp"
#include "secure_storage/session_token.hpp"
#include "support/log.hpp"
#include "testing/child_process.hpp"
#include "testing/fake_app.hpp"

#ifndef KORVIK_SECRET_PROBE
#error "KORVIK_SECRET_PROBE must name the probe program"
#endif

namespace korvik::secure_storage {
namespace {

using namespace std::chrono_literals;
using testing::ChildOptions;
using testing::ChildProcess;

// Template for a session bus that listens on a unix socket whose path replaces @SOCKET@ and
// authenticates clients through EXTERNAL. Its policy lets any client send to, eavesdrop on and own
// any name, and it names no service directories.
constexpr std::string_view kBusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// A private session bus (no service activation, so nothing starts by itself on it).
class PrivateBus {
 public:
  // Writes the filled-in config as dir/bus.conf, starts dbus-daemon in the foreground and takes
  // the first stdout line, waiting up to 10 s, as the bus address. An empty address means the
  // daemon printed nothing in time, and Keyring::SetUp asserts on it.
  explicit PrivateBus(const std::filesystem::path& dir) {
    std::string config(kBusConfig);
    // 8 is the length of "@SOCKET@", which appears once in the template.
    config.replace(config.find("@SOCKET@"), 8, (dir / "bus").string());
    // The temporary stream is flushed and closed at the end of this statement, before dbus-daemon
    // is started and reads the file.
    std::ofstream(dir / "bus.conf") << config;
    ChildOptions options(
        {"dbus-daemon", "--config-file=" + (dir / "bus.conf").string(), "--print-address", "--nofork"});
    options.pipe_stdout = true;
    daemon_ = std::make_unique<ChildProcess>(options);
    address_ = daemon_->read_line(10s).value_or("");
  }
  const std::string& address() const { return address_; }

 private:
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
};

// A global gtest environment set up once for the whole binary. It builds a temporary tree with
// home, data and run directories, starts the private bus, points this process at that bus and
// starts the keyring daemon; tests reach it through the static instance.
class Keyring : public ::testing::Environment {
 public:
  static Keyring* instance;

  void SetUp() override {
    char pattern[] = "/tmp/korvik-keyring-XXXXXX";
    dir_ = mkdtemp(pattern);
    for (const char* sub : {"home", "data", "run"}) std::filesystem::create_directories(dir_ / sub);
    // The runtime directory is restricted to its owner, as XDG_RUNTIME_DIR requires.
    std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
    bus_ = std::make_unique<PrivateBus>(dir_);
    ASSERT_FALSE(bus_->address().empty()) << "dbus-daemon no arrancó";
    // The store commands run inside this test process, so they find the private bus through this
    // variable; child processes are given env() instead.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    start();
  }

  // The keyring daemon goes first, then the bus it is connected to, and only then the directory
  // both of them use.
  void TearDown() override {
    daemon_.reset();
    bus_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Starts the keyring daemon, unlocked with the test password, and waits until its default collection
  // exists.
  void start() {
    ChildOptions options({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, env(),
                         {"DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL"});
    // gnome-keyring-daemon's --unlock reads the password from stdin, so stdin is piped, written
    // once and then closed to end the input.
    options.pipe_stdin = true;
    daemon_ = std::make_unique<ChildProcess>(options);
    daemon_->write_stdin("contraseña-de-prueba");
    daemon_->close_stdin();
    // Polls ReadAlias("default") through dbus-send up to 200 times, 50 ms apart, and returns once
    // the reply names a collection path. A failed call, or a reply without such a path, means the
    // default collection is not ready yet.
    for (int i = 0; i < 200; ++i) {
      auto alias = bus_call(
          {"/org/freedesktop/secrets", "org.freedesktop.Secret.Service.ReadAlias", "string:default"});
      if (alias && alias->find("/org/freedesktop/secrets/collection/") != std::string::npos) return;
      std::this_thread::sleep_for(50ms);
    }
    // Reached only after all 200 polls; FAIL records a fatal failure and returns from start.
    FAIL() << "gnome-keyring-daemon no creó su colección";
  }
  // The new daemon reuses the same bus and data directory, so items written earlier are still
  // there, and --unlock unlocks them again with the same password.
  void restart() {
    daemon_.reset();
    start();
  }

  // Locks every collection, as a screen lock would.
  bool lock_all() {
    // Locks the collection behind the default alias; this returns true only when dbus-send exits
    // with status 0.
    return bus_call({"/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                     "array:objpath:/org/freedesktop/secrets/aliases/default"})
        .has_value();
  }

  // Prepends the dbus-send command addressed to the secrets service, so args are the object path,
  // the method and typed arguments. It runs with env() so it reaches the private bus, and it
  // returns the printed reply only on exit status 0, otherwise nullopt.
  std::optional<std::string> bus_call(std::vector<std::string> args) {
    args.insert(args.begin(), {"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets"});
    auto r = testing::run_command(ChildOptions(args, env()), 10s);
    if (!r || r->status != 0) return std::nullopt;
    return r->out;
  }

  std::map<std::string, std::string> env() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", bus_->address()},
            {"HOME", (dir_ / "home").string()},
            {"XDG_DATA_HOME", (dir_ / "data").string()},
            {"XDG_RUNTIME_DIR", (dir_ / "run").string()}};
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<PrivateBus> bus_;
  std::unique_ptr<ChildProcess> daemon_;
};
// gtest takes ownership of the environment passed to AddGlobalTestEnvironment, so the instance is
// never deleted here.
Keyring* Keyring::instance = nullptr;

// Runs during static initialisation, before main hands control to gtest.
[[maybe_unused]] const auto* registered = [] {
  Keyring::instance = new Keyring;
  return ::testing::AddGlobalTestEnvironment(Keyring::instance);
}();

// Runs the probe program with `env` and returns its one line of output.
std::string probe(std::map<std::string, std::string> env, std::vector<std::string> args,
                  int timeout_ms = 2000) {
  // The probe gets its own timeout in milliseconds first, then the operation and its arguments. A
  // run that does not finish within 30 s comes back as "HANG"; otherwise trailing newlines are
  // stripped from its output.
  args.insert(args.begin(), {KORVIK_SECRET_PROBE, std::to_string(timeout_ms)});
  auto r = testing::run_command(ChildOptions(args, std::move(env)), 30s);
  if (!r) return "HANG";
  auto out = r->out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

const std::string kResult = R"({"persisted":true,"backend":"secret-service"})";

class KeyringStore : public ::testing::Test {
 protected:
  void SetUp() override {
    CommandContext ctx{app, "main"};
    // Deleting first gives every test an empty slot; the test below shows that deleting a missing
    // item also succeeds.
    ASSERT_TRUE(secure_delete_session_token_command(Json::object(), ctx).has_value());
  }

  Result<Json> store(const std::string& token) {
    CommandContext ctx{app, "main"};
    return secure_store_session_token_command(Json{{"token", token}}, ctx);
  }
  Result<Json> get() {
    CommandContext ctx{app, "main"};
    return secure_get_session_token_command(Json::object(), ctx);
  }
  Result<Json> remove() {
    CommandContext ctx{app, "main"};
    return secure_delete_session_token_command(Json::object(), ctx);
  }

  boost::asio::io_context io;
  testing::FakeApp app{io};
};

TEST_F(KeyringStore, StoreReadOverwriteDeleteDeleteAgain) {
  log::Capture logs;
  const std::string first = "kvk_" + std::string(36, 'A') + "_primero";
  const std::string second = "kvk_" + std::string(60, 'B') + "_segundo";

  auto stored = store(first);
  ASSERT_TRUE(stored.has_value()) << stored.error();
  EXPECT_EQ(stored->dump(), kResult);
  EXPECT_EQ(get().value(), Json(first));
  ASSERT_TRUE(store(second).has_value());
  EXPECT_EQ(get().value(), Json(second));
  for (int i = 0; i < 2; ++i) {
    auto deleted = remove();
    ASSERT_TRUE(deleted.has_value()) << deleted.error();
    EXPECT_EQ(deleted->dump(), kResult);
    EXPECT_EQ(get().value(), Json(nullptr));
  }
  // token_len=48 is "kvk_" (4) plus 36 letters plus "_primero" (8).
  EXPECT_TRUE(
      logs.contains("store_session_token backend=secret-service service=app.korvik.desktop "
                    "key=korvik/session_token token_len=48"));
  EXPECT_TRUE(logs.contains("get_session_token backend=secret-service found=true"));
  EXPECT_TRUE(logs.contains("delete_session_token backend=secret-service"));
  auto text = logs.text();
  // Neither token, nor even a run of its letters, may appear anywhere in the log.
  EXPECT_EQ(text.find(first), std::string::npos);
  EXPECT_EQ(text.find(second), std::string::npos);
  EXPECT_EQ(text.find("AAAAAAAA"), std::string::npos);
}

TEST_F(KeyringStore, LengthRulesAtTheirEdges) {
  std::string accented(38, 'a');
  // "ó" takes two bytes, making 40 in all, so the token passes the length rules and trips only the
  // ASCII rule.
  accented += "ó";
  struct Case {
    std::string token;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"", "session token vacío"},
      {std::string(31, 'a'), "session token demasiado corto: 31 chars (mínimo 32)"},
      {std::string(32, 'b'), std::nullopt},
      {std::string(8192, 'c'), std::nullopt},
      {std::string(8193, 'd'), "session token demasiado largo: 8193 chars (máximo 8192)"},
      {accented, "session token contiene caracteres no-ASCII"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token.size());
    // A valid 41-byte token is stored before each case, so a rejected case can show that the
    // earlier value is left as it was.
    ASSERT_TRUE(store("x" + std::string(40, '0')).has_value());
    auto answer = store(c.token);
    if (c.error) {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), *c.error);
      EXPECT_EQ(get().value(), Json("x" + std::string(40, '0')));  // nothing was touched
    } else {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ(get().value(), Json(c.token));
    }
  }
  // The empty token is rejected by the library function itself, without going through a command.
  auto missing = store_session_token(process_secret_store(), "");
  EXPECT_FALSE(missing.has_value());
  CommandContext ctx{app, "main"};
  // Missing arguments fail while the arguments are read, with the command layer's own text.
  auto unbound = secure_store_session_token_command(Json::object(), ctx);
  ASSERT_FALSE(unbound.has_value());
  EXPECT_EQ(
      unbound.error(),
      "invalid args `token` for command `secure_store_session_token`: command secure_store_session_token "
      "missing required key token");
}

TEST_F(KeyringStore, TheTokenOutlivesTheAppAndTheDaemon) {
  const std::string token = "persistente-" + std::string(40, 'p');
  ASSERT_TRUE(store(token).has_value());
  // Another process (the app started again) reads it.
  EXPECT_EQ(probe(Keyring::instance->env(), {"get"}), "OK " + Json(token).dump());
  // The keyring daemon restarts (as at the next login) and still has it, for this process and a new one.
  Keyring::instance->restart();
  EXPECT_EQ(get().value(), Json(token));
  EXPECT_EQ(probe(Keyring::instance->env(), {"delete"}), "OK " + kResult);
  EXPECT_EQ(get().value(), Json(nullptr));
}

TEST_F(KeyringStore, ALockedKeyringAnswersWithAnErrorInsteadOfWaitingForAPrompt) {
  const std::string token = "bloqueado-" + std::string(40, 'l');
  ASSERT_TRUE(store(token).has_value());
  ASSERT_TRUE(Keyring::instance->lock_all());
  // The probe is given 1000 ms so that any prompt a locked keyring raised would show up as a
  // timeout. Instead, each operation has to come back with its own step's error.
  auto stored = probe(Keyring::instance->env(), {"store", std::string(50, 'n')}, 1000);
  EXPECT_TRUE(stored.starts_with("ERROR guardar el token en el llavero falló: ")) << stored;
  auto read = probe(Keyring::instance->env(), {"get"}, 1000);
  EXPECT_TRUE(read.starts_with("ERROR leer el token del llavero falló: ")) << read;
  // Deleting a locked item must not report success while the item stays.
  auto deleted = probe(Keyring::instance->env(), {"delete"}, 1000);
  EXPECT_TRUE(deleted.starts_with("ERROR borrar el token del llavero falló: ")) << deleted;
  // The error text must not reveal the stored token.
  EXPECT_EQ(read.find(token), std::string::npos);
  Keyring::instance->restart();  // unlocked again with the login password
  EXPECT_EQ(get().value(), Json(token));
}

TEST(SecretServiceUnavailable, AbsentSilentOrUnreachableGivesAnErrorText) {
  char pattern[] = "/tmp/korvik-nobus-XXXXXX";
  std::filesystem::path dir = mkdtemp(pattern);
  // Keeps the keyring test's home and runtime directories but swaps the bus address, so only
  // reaching the Secret Service differs from case to case.
  auto env_with = [&](std::string address) {
    auto env = Keyring::instance->env();
    env["DBUS_SESSION_BUS_ADDRESS"] = std::move(address);
    return env;
  };

  // A bus where nobody provides the Secret Service.
  PrivateBus empty_bus(dir);
  auto absent = probe(env_with(empty_bus.address()), {"store", std::string(40, 'a')});
  EXPECT_TRUE(absent.starts_with("ERROR abrir la entrada del llavero falló: ")) << absent;
  EXPECT_TRUE(probe(env_with(empty_bus.address()), {"get"})
                  .starts_with("ERROR abrir la entrada del llavero falló: "));

  // No bus at all.
  auto unreachable = probe(env_with("unix:path=" + (dir / "nadie").string()), {"get"});
  EXPECT_TRUE(unreachable.starts_with("ERROR abrir la entrada del llavero falló: ")) << unreachable;

  // A bus socket that accepts connections and never says a word.
  int silent = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = (dir / "mudo").string();
  // The address is zero-initialised and at most size-1 bytes are copied, so sun_path stays
  // NUL-terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(silent, 8), 0);
  auto mute = probe(env_with("unix:path=" + path), {"delete"}, 1000);
  EXPECT_EQ(mute, "ERROR abrir la entrada del llavero falló: el Secret Service no respondió en 1000 ms");
  close(silent);

  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
}  // namespace korvik::secure_storage
