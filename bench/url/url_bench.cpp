// How long the URL check takes per address: parsing alone, and parse + match against the default allowlist,
// on the same fixed mix of addresses as node_url_bench.mjs. Then runs the Node script for the side-by-side
// figure when `node` is on the PATH.
//
// Usage: korvik_url_bench [addresses.txt]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "kid_safe/allowlist.hpp"
#include "support/url/url.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Warm-up runs rounds/10 + 1 passes (201 for 2000 rounds) before timing. The result is elapsed
// time divided by rounds × addresses, e.g. 2000 × 100 = 200000 calls.
template <class F>
double ns_per_address(const std::vector<std::string>& addresses, int rounds, F&& body) {
  for (int i = 0; i < rounds / 10 + 1; ++i)
    for (const auto& a : addresses) body(a);  // warm-up
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i)
    for (const auto& a : addresses) body(a);
  const auto elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  return elapsed / (static_cast<double>(rounds) * static_cast<double>(addresses.size()));
}

// stderr is discarded, so a missing `node`, a failed popen or a script that prints nothing all
// give an empty string.
std::string run_node(const std::string& script, const std::string& file) {
  const std::string command = "node '" + script + "' '" + file + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // The directory comes from a build-time macro; the address file and the Node script are both
  // looked up there.
  const std::string dir = KORVIK_URL_BENCH_DIR;
  const std::string file = argc > 1 ? argv[1] : dir + "/addresses.txt";
  std::ifstream in(file);
  std::vector<std::string> addresses;
  // Every line, empty ones included, is kept as an address.
  for (std::string line; std::getline(in, line);) addresses.push_back(line);
  if (addresses.empty()) {
    std::cerr << "no hay direcciones en " << file << "\n";
    return 1;
  }

  const auto patterns = korvik::kid_safe::default_allowlist();
  // These counts come from one untimed pass; a bool result adds 0 or 1.
  std::size_t parsed = 0, allowed = 0;
  for (const auto& a : addresses) {
    parsed += korvik::url::parse(a).has_value();
    allowed += korvik::kid_safe::url_allowed(a, patterns);
  }

  // The bodies write into a volatile sink so their results count as used and the timed calls are
  // not optimised away.
  volatile std::size_t sink = 0;
  const int rounds = 2000;
  const double parse_ns = ns_per_address(addresses, rounds, [&](const std::string& a) {
    auto url = korvik::url::parse(a);
    sink = sink + (url ? url->path.size() : 1);
  });
  const double href_ns = ns_per_address(addresses, rounds, [&](const std::string& a) {
    auto url = korvik::url::parse(a);
    sink = sink + (url ? url->href().size() : 1);
  });
  const double check_ns = ns_per_address(addresses, rounds, [&](const std::string& a) {
    sink = sink + korvik::kid_safe::url_allowed(a, patterns);
  });

  std::printf("%zu direcciones (%zu se analizan, %zu permitidas por la allowlist por defecto), %d rondas\n",
              addresses.size(), parsed, allowed, rounds);
  std::printf("korvik url::parse:                 %7.1f ns/dirección\n", parse_ns);
  std::printf("korvik url::parse + href():        %7.1f ns/dirección\n", href_ns);
  std::printf("korvik url_allowed (parse + match): %6.1f ns/dirección\n", check_ns);

  const std::string node = run_node(dir + "/node_url_bench.mjs", file);
  if (node.empty()) {
    std::printf("node no disponible: sin comparación\n");
    return 0;
  }
  std::printf("%s", node.c_str());
  // Node's figure is the number after the first "): " in its output. A ratio of 0.50 (e.g. 80 ns
  // against 160 ns) means the host's check takes half Node's time; no "): " means no ratio is
  // printed.
  const auto colon = node.find("): ");
  if (colon != std::string::npos) {
    const double node_ns = std::stod(node.substr(colon + 3));
    std::printf("url_allowed / node new URL() = %.2f (objetivo <= 1.00)\n", check_ns / node_ns);
  }
  return 0;
}
