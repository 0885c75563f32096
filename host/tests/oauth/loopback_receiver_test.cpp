// The loopback receiver against real sockets: the test thread plays the browser with plain blocking sockets
// while the receiver runs on the app's runtime in another thread.
#include "oauth/loopback_receiver.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/use_future.hpp>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <random>
#include <thread>

#include "support/log.hpp"
#include "testing/fake_app.hpp"

namespace korvik::oauth {
namespace {

using namespace std::chrono_literals;
using std::nullopt;

// The page every redirect gets, written out independently of the receiver's constant.
const std::string kExpectedBody =
    "<!DOCTYPE html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>Korvik</title></head><body "
    "style=\"font-family:system-ui,sans-serif;text-align:center;padding-top:4rem;background:#0D0B1A;color:#"
    "F0EEFF\">"
    "<h2>✅ Sesión iniciada</h2><p>Ya puedes volver a la app de Korvik.</p></body></html>";
const std::string kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string kExpectedResponse =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 288\r\nConnection: "
    "close\r\n\r\n" +
    kExpectedBody;

// A connected client socket, or -errno.
int connect_to(const std::string& address, std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -errno;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int error = errno;
    ::close(fd);
    return -error;
  }
  return fd;
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads until the receiver closes (or resets) the connection.
std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  while (true) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// One browser visit: connect, send the request (an empty one is a connection closed for writing), read the
// answer.
std::string visit(std::uint16_t port, std::string_view request) {
  int fd = connect_to("127.0.0.1", port);
  if (fd < 0) return "connect failed: " + std::to_string(-fd);
  if (request.empty()) ::shutdown(fd, SHUT_WR);
  send_all(fd, request);
  std::string response = read_all(fd);
  ::close(fd);
  return response;
}

class LoopbackReceiver : public ::testing::Test {
 protected:
  void TearDown() override {
    work_.reset();
    io_.stop();
    runner_.join();
  }

  // Directly, with short deadlines.
  std::uint16_t start_with(ReceiverTimes times) {
    auto port = start_loopback(app_, times);
    EXPECT_TRUE(port.has_value()) << port.error();
    return port.value_or(0);
  }

  Result<Json> cancel(Json port) {
    return boost::asio::co_spawn(io_,
                                 cancel_loopback_command(Json{{"port", port}}, CommandContext{app_, "main"}),
                                 boost::asio::use_future)
        .get();
  }

  // Through the command, as the page calls it.
  std::uint16_t start() {
    auto answer = boost::asio::co_spawn(
        io_, start_loopback_command(Json::object(), CommandContext{app_, "main"}), boost::asio::use_future);
    Result<Json> port = answer.get();
    EXPECT_TRUE(port.has_value()) << port.error();
    EXPECT_TRUE(port->is_number_unsigned());
    return port->get<std::uint16_t>();
  }

  // The n-th callback payload (1-based), waiting for it.
  Json callback(std::size_t n) {
    EXPECT_TRUE(app_.wait_for_events("oauth://callback", n, 5s)) << "no callback #" << n;
    auto events = app_.events_named("oauth://callback");
    return events.size() >= n ? events[n - 1].json() : Json();
  }

  static Json payload(std::optional<std::string> code, std::optional<std::string> state, std::uint16_t port) {
    return Json{{"code", code ? Json(*code) : Json(nullptr)},
                {"state", state ? Json(*state) : Json(nullptr)},
                {"port", port}};
  }

  boost::asio::io_context io_;
  korvik::testing::FakeApp app_{io_};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_ =
      boost::asio::make_work_guard(io_);
  std::thread runner_{[this] { io_.run(); }};
};

struct Visit {
  std::string request;
  std::optional<std::string> code;
  std::optional<std::string> state;
};

TEST_F(LoopbackReceiver, EachRedirectGetsThePageAndOneCallbackWithItsParameters) {
  const Visit visits[] = {
      {"GET /?code=4%2F0Ab&state=xyz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "4/0Ab", "xyz"},
      {"GET /?error=access_denied&state=xyz HTTP/1.1\r\n\r\n", nullopt, "xyz"},
      {"GET /?code=a+b&state=%zz HTTP/1.1\r\n\r\n", "a+b", "%zz"},
      {"GET /?state=s&code=ab%4 HTTP/1.1\r\n\r\n", "ab%4", "s"},
      {"GET /?code=%41 HTTP/1.1\r\n\r\n", "A", nullopt},
      {"GET /?code=1&code=2&state=x HTTP/1.1\r\n\r\n", "2", "x"},
      {"GET /?c%6Fde=x&state=y HTTP/1.1\r\n\r\n", nullopt, "y"},
      {"GET /?code=\xff\xfe HTTP/1.1\r\n\r\n", "\uFFFD\uFFFD", nullopt},
  };
  std::size_t n = 0;
  for (const auto& v : visits) {
    SCOPED_TRACE(::testing::PrintToString(v.request));
    std::uint16_t port = start();
    EXPECT_EQ(visit(port, v.request), kExpectedResponse);
    EXPECT_EQ(callback(++n), payload(v.code, v.state, port));
    EXPECT_EQ(connect_to("127.0.0.1", port), -ECONNREFUSED);  // used up by the redirect
  }
  EXPECT_EQ(app_.events().size(), n);  // nothing else was emitted
}

TEST_F(LoopbackReceiver, ThePageIsExactlyTheFixedBytesWithContentLength288) {
  std::string response = visit(start(), "GET /?code=c&state=s HTTP/1.1\r\n\r\n");
  ASSERT_EQ(response, kExpectedResponse);
  auto separator = response.find("\r\n\r\n");
  ASSERT_NE(separator, std::string::npos);
  EXPECT_EQ(response.size() - separator - 4, 288u);
  EXPECT_NE(response.find("\r\nContent-Length: 288\r\n"), std::string::npos);
}

// Whatever is not the redirect (a favicon, a probe, an empty request, binary garbage) gets an empty 404 and
// leaves the receiver waiting for the real one.
TEST_F(LoopbackReceiver, RequestsThatAreNotTheRedirectAreAnsweredAndTheReceiverKeepsWaiting) {
  std::mt19937 random(7);
  std::string garbage(4096, '\0');
  for (auto& c : garbage) c = static_cast<char>(random() & 0xFF);
  const std::string others[] = {"GET /favicon.ico HTTP/1.1\r\n\r\n", "GET / HTTP/1.1\r\n\r\n",
                                "GET /?c%6Fde=x HTTP/1.1\r\n\r\n", "HEAD /?codes=1 HTTP/1.0\r\n\r\n",
                                garbage};
  std::uint16_t port = start();
  for (const auto& request : others) {
    EXPECT_EQ(visit(port, request), kNotFound) << ::testing::PrintToString(request.substr(0, 40));
  }
  EXPECT_EQ(visit(port, ""), "");  // closed for writing at once: nothing to answer
  EXPECT_EQ(app_.events().size(), 0u);
  EXPECT_EQ(visit(port, "GET /?code=real&state=s HTTP/1.1\r\n\r\n"), kExpectedResponse);
  EXPECT_EQ(callback(1), payload("real", "s", port));
  EXPECT_EQ(connect_to("127.0.0.1", port), -ECONNREFUSED);
  EXPECT_EQ(app_.events().size(), 1u);
}

TEST_F(LoopbackReceiver, TwoReceiversWaitSideBySideOnTheirOwnPorts) {
  std::uint16_t first = start();
  std::uint16_t second = start();
  EXPECT_NE(first, second);
  EXPECT_EQ(visit(second, "GET /?code=two&state=2 HTTP/1.1\r\n\r\n"), kExpectedResponse);
  EXPECT_EQ(callback(1), payload("two", "2", second));
  EXPECT_EQ(visit(first, "GET /?code=one&state=1 HTTP/1.1\r\n\r\n"), kExpectedResponse);
  EXPECT_EQ(callback(2), payload("one", "1", first));
}

// Silent local clients (a browser's preconnect, a stray program) neither block the redirect that comes beside
// them nor keep the receiver: each is dropped after the read deadline.
TEST_F(LoopbackReceiver, SilentClientsAreDroppedAfterTheReadDeadlineWithoutBlockingTheRedirect) {
  std::uint16_t port = start_with({.read_deadline = 300ms, .lifetime = 60s});
  int silent = connect_to("127.0.0.1", port);
  int partial = connect_to("127.0.0.1", port);
  ASSERT_GE(silent, 0);
  ASSERT_GE(partial, 0);
  send_all(partial, "GET /?co");  // a request line that never ends: read once, not the redirect
  EXPECT_EQ(read_all(partial), kNotFound);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(read_all(silent), "");  // dropped, unanswered
  EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
  // While another silent one waits, the redirect is served at once.
  int waiting = connect_to("127.0.0.1", port);
  ASSERT_GE(waiting, 0);
  EXPECT_EQ(visit(port, "GET /?code=ok&state=s HTTP/1.1\r\n\r\n"), kExpectedResponse);
  EXPECT_EQ(callback(1), payload("ok", "s", port));
  EXPECT_EQ(read_all(waiting), "");  // closed with the receiver
  for (int fd : {silent, partial, waiting}) ::close(fd);
  EXPECT_EQ(app_.events().size(), 1u);
}

// The receiver does not outlive the attempt: it closes after its lifetime, or at once when the page gives up,
// and reports nothing either way.
TEST_F(LoopbackReceiver, TheReceiverClosesAfterItsLifetimeOrWhenThePageGivesUp) {
  std::uint16_t expiring = start_with({.read_deadline = 1s, .lifetime = 300ms});
  int pending = connect_to("127.0.0.1", expiring);  // a silent client does not keep it open
  std::uint16_t abandoned = start();
  std::uint16_t kept = start();
  EXPECT_EQ(cancel(abandoned).value(), Json(nullptr));
  EXPECT_EQ(cancel(abandoned).value(), Json(nullptr));  // again: nothing left to end, same answer
  EXPECT_EQ(cancel(1).value(), Json(nullptr));
  EXPECT_FALSE(cancel("x").has_value());
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(connect_to("127.0.0.1", abandoned), -ECONNREFUSED);
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(connect_to("127.0.0.1", expiring), -ECONNREFUSED);
  if (pending >= 0) {
    EXPECT_EQ(read_all(pending), "");
    ::close(pending);
  }
  EXPECT_EQ(app_.events().size(), 0u);
  // The others are untouched.
  EXPECT_EQ(visit(kept, "GET /?code=k HTTP/1.1\r\n\r\n"), kExpectedResponse);
  EXPECT_EQ(callback(1), payload("k", nullopt, kept));
}

TEST_F(LoopbackReceiver, ARequestIsReadOnceUpTo8192Bytes) {
  // Long headers after the request line do not matter.
  std::string padded =
      "GET /?code=big&state=s HTTP/1.1\r\nX-Padding: " + std::string(20000, 'p') + "\r\n\r\n";
  int fd = connect_to("127.0.0.1", start());
  ASSERT_GE(fd, 0);
  send_all(fd, padded);
  read_all(fd);  // the page, or a reset because the rest of the request was never read
  ::close(fd);
  EXPECT_EQ(callback(1).at("code"), "big");

  // A request line longer than the buffer is cut where the single read ends.
  const std::string prefix = "GET /?state=s&code=";
  std::string long_line = prefix + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n";
  fd = connect_to("127.0.0.1", start());
  ASSERT_GE(fd, 0);
  send_all(fd, long_line);
  read_all(fd);
  ::close(fd);
  EXPECT_EQ(callback(2).at("code"), std::string(8192 - prefix.size(), 'a'));
}

TEST_F(LoopbackReceiver, ListensOnLoopbackOnly) {
  std::optional<std::string> other;
  ifaddrs* list = nullptr;
  ASSERT_EQ(::getifaddrs(&list), 0);
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof text);
    if (std::string(text).rfind("127.", 0) != 0) {
      other = text;
      break;
    }
  }
  ::freeifaddrs(list);
  if (!other) GTEST_SKIP() << "this machine has no non-loopback IPv4 address";

  std::uint16_t port = start();
  EXPECT_EQ(connect_to(*other, port), -ECONNREFUSED) << "address " << *other;
  // The receiver is still waiting for its one connection.
  EXPECT_EQ(visit(port, "GET /?code=ok HTTP/1.1\r\n\r\n"), kExpectedResponse);
  EXPECT_EQ(callback(1), payload("ok", nullopt, port));
}

// From now on, the calling thread (and only it) gets `error` from the listed system calls. Lets a test make
// the system refuse sockets to one thread without starving the rest of the process (sanitizer runtimes
// included).
bool fail_syscalls_in_this_thread(const std::vector<int>& syscalls, int error) {
#if defined(__x86_64__)
  std::vector<sock_filter> program;
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (int nr : syscalls) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1));
    program.push_back(
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
#else
  return false;
#endif
}

TEST_F(LoopbackReceiver, ABindFailureAnswersWithTheSystemsText) {
  // Before the runtime has any socket (its reactor cannot be created either), then with a working runtime.
  const std::vector<int> refused[] = {{SYS_socket, SYS_epoll_create1, SYS_eventfd2, SYS_timerfd_create},
                                      {SYS_socket}};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      EXPECT_EQ(visit(start(), "GET /?code=ok HTTP/1.1\r\n\r\n"), kExpectedResponse);
    }
    bool filtered = false;
    Result<std::uint16_t> port = fail("");
    std::thread([&] {
      filtered = fail_syscalls_in_this_thread(refused[round], EMFILE);
      if (filtered) port = start_loopback(app_);
    }).join();
    if (!filtered) GTEST_SKIP() << "seccomp filters are not available here";
    ASSERT_FALSE(port.has_value());
    EXPECT_EQ(port.error(), "No se pudo abrir el listener loopback: Too many open files");
  }
  EXPECT_EQ(app_.events().size(), 1u);
}

TEST(LoopbackReceiverAccept, AnAcceptFailureIsLoggedAndReportedWithNulls) {
  log::Capture capture;
  boost::asio::io_context io;
  korvik::testing::FakeApp app(io);
  Result<std::uint16_t> port = start_loopback(app);
  ASSERT_TRUE(port.has_value()) << port.error();
  // The connection waits in the backlog; the runtime's only thread cannot accept it.
  int client = connect_to("127.0.0.1", *port);
  EXPECT_GE(client, 0);
  bool filtered = false;
  std::thread runner([&] {
    filtered = fail_syscalls_in_this_thread({SYS_accept, SYS_accept4}, EMFILE);
    io.run();
  });
  bool reported = app.wait_for_events("oauth://callback", 1, 5s);
  if (client >= 0) ::close(client);
  if (!reported) io.stop();
  runner.join();
  if (!filtered) GTEST_SKIP() << "seccomp filters are not available here";
  ASSERT_TRUE(reported);
  EXPECT_EQ(app.events_named("oauth://callback").front().json(),
            Json::parse(R"({"code":null,"state":null,"port":)" + std::to_string(*port) + "}"));
  EXPECT_TRUE(
      capture.contains("WARN korvik_desktop_lib::oauth: oauth loopback accept falló: Too many open files"))
      << capture.text();
}

}  // namespace
}  // namespace korvik::oauth
