#pragma once
// Child processes for integration tests that run a real service (audio server, message bus, keyring daemon):
// start one with extra environment, talk to its standard input and output, signal it and stop it by its PID.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace korvik::testing {

struct ChildOptions {
  ChildOptions(std::vector<std::string> argv_, std::map<std::string, std::string> env_ = {},
               std::vector<std::string> unset_env_ = {})
      : argv(std::move(argv_)), env(std::move(env_)), unset_env(std::move(unset_env_)) {}

  std::vector<std::string> argv;
  std::map<std::string, std::string> env;  // set (or replace) these variables
  std::vector<std::string> unset_env;
  bool pipe_stdin = false;
  bool pipe_stdout = false;
  bool quiet = true;  // standard error to /dev/null (and standard output when not piped)
};

class ChildProcess {
 public:
  explicit ChildProcess(const ChildOptions& options) {
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry(*e);
      std::string key = entry.substr(0, entry.find('='));
      if (options.env.count(key) != 0) continue;
      bool unset = false;
      for (const auto& u : options.unset_env) unset |= (u == key);
      if (!unset) env_strings.push_back(std::move(entry));
    }
    for (const auto& [k, v] : options.env) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = options.argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (options.pipe_stdin && pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (options.pipe_stdout && pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      setpgid(0, 0);  // its own group, so a terminal's signals stay with the test
      int null_fd = open("/dev/null", O_RDWR);
      dup2(options.pipe_stdin ? in[0] : null_fd, 0);
      dup2(options.pipe_stdout ? out[1] : null_fd, 1);
      if (options.quiet) dup2(null_fd, 2);
      execvpe(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (options.pipe_stdin) {
      close(in[0]);
      stdin_ = in[1];
    }
    if (options.pipe_stdout) {
      close(out[1]);
      stdout_ = out[0];
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    stop();
    close_stdin();
    if (stdout_ >= 0) close(stdout_);
  }

  pid_t pid() const { return pid_; }

  void write_stdin(const std::string& text) {
    if (stdin_ >= 0) (void)!::write(stdin_, text.data(), text.size());
  }
  void close_stdin() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }

  // One line of standard output, or nothing if none comes in time.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      ssize_t n = ::read(stdout_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Everything the child writes until it closes its output (or the timeout passes).
  std::string read_all(std::chrono::milliseconds timeout) {
    std::string out;
    while (auto line = read_line(timeout)) out += *line + "\n";
    out += buffer_;
    buffer_.clear();
    return out;
  }

  void signal(int sig) const {
    if (pid_ > 0) ::kill(pid_, sig);
  }

  // Waits for the child to end; its exit status, or nothing on timeout (the child keeps running).
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return status_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // SIGTERM (and SIGCONT, in case it was stopped), then SIGKILL if it does not end within two seconds.
  void stop() {
    if (pid_ <= 0) return;
    signal(SIGTERM);
    signal(SIGCONT);
    if (!wait(std::chrono::seconds(2))) {
      signal(SIGKILL);
      wait(std::chrono::seconds(5));
    }
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string buffer_;
  std::optional<int> status_;
};

// Runs a command to its end and returns its exit status and standard output (nothing if it outlives
// `timeout`, in which case it is killed).
struct CommandOutput {
  int status = -1;
  std::string out;
};
inline std::optional<CommandOutput> run_command(ChildOptions options, std::chrono::milliseconds timeout) {
  options.pipe_stdout = true;
  ChildProcess child(options);
  std::string out = child.read_all(timeout);
  auto status = child.wait(timeout);
  if (!status) return std::nullopt;
  return CommandOutput{*status, out};
}

}  // namespace korvik::testing
