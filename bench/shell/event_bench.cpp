// Host → page event delivery through the real shell: a worker thread emits mic-frame-sized events (320
// samples, like one 20 ms frame at 16 kHz) at full speed and at a paced 50/s; the page records the arrival of
// each and reports counts and latencies back through a command. Prints events/s and p50/p99 latency.
// Run under a display: korvik_event_bench [events]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "shell/gtk/gtk_shell.hpp"
#include "support/log.hpp"

using namespace korvik;

namespace {

// Uses the system clock's epoch time, not a steady clock, because the page measures arrival as
// performance.timeOrigin + performance.now(), which is also milliseconds since the Unix epoch; the
// two must share a zero for `now - p.sent` to be a latency.
double wall_ms() {
  using namespace std::chrono;
  return duration_cast<duration<double, std::milli>>(system_clock::now().time_since_epoch()).count();
}

// Builds about one 20 ms frame at 16 kHz: 320 fixed samples in -1000..999 (sample 1 is 37 - 1000 =
// -963). `sent` is written with std::to_string, so it has six decimals and the page reads it as a
// number.
std::string frame_payload(int seq, double sent_ms) {
  std::string out =
      "{\"seq\":" + std::to_string(seq) + ",\"sent\":" + std::to_string(sent_ms) + ",\"samples\":[";
  for (int i = 0; i < 320; ++i) {
    if (i) out += ',';
    out += std::to_string((i * 37 % 2000) - 1000);
  }
  out += "],\"sample_rate\":16000}";
  return out;
}

// Installed in the page once it has loaded: keeps arrival latencies and answers them on request.
constexpr const char* kPageProbe = R"js(
(() => {
  const lat = [];
  let first = 0, last = 0;
  window.__KORVIK__.listen('bench:frame', (p) => {
    const now = performance.timeOrigin + performance.now();
    if (!first) first = now;
    last = now;
    lat.push(now - p.sent);
  }).then(() => window.__KORVIK__.invoke('bench_ready', {}));
  window.__benchCollect = () => {
    const sorted = [...lat].sort((a, b) => a - b);
    const pick = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] || 0;
    const out = { count: lat.length, span_ms: last - first, p50: pick(0.5), p90: pick(0.9), p99: pick(0.99), max: sorted[sorted.length - 1] || 0 };
    lat.length = 0; first = 0; last = 0;
    return window.__KORVIK__.invoke('bench_result', out);
  };
})();
)js";

// g_ready lets only the first bench_ready start a phase, even if the page sends it again. g_phase
// counts bench_result answers: the first starts the paced phase and the second ends the process.
std::atomic<bool> g_ready{false};
std::atomic<int> g_phase{0};
// Set on the shell's thread by the setup and page_load hooks before the page can send bench_ready.
// The detached worker threads in run_phase read them afterwards.
shell::AppHandle* g_app = nullptr;
shell::Webview* g_view = nullptr;

// With a zero gap, events are emitted back to back. With a 20 ms gap, 500 events take at least 10
// s. The 1.5 s pause gives queued events time to reach the page before __benchCollect reports and
// clears its latencies.
void run_phase(const char* name, int count, std::chrono::microseconds gap) {
  double start = wall_ms();
  for (int i = 0; i < count; ++i) {
    g_app->emit_json("bench:frame", frame_payload(i, wall_ms()));
    if (gap.count() > 0) std::this_thread::sleep_for(gap);
  }
  double emitted = wall_ms() - start;
  std::printf("%-28s %d eventos emitidos en %.1f ms\n", name, count, emitted);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  g_view->eval("window.__benchCollect()");
}

}  // namespace

int main(int argc, char** argv) {
  // std::atoi gives 0 for text that is not a number.
  int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  shell::gtk::ShellOptions options;
  options.config = shell::build_app_config();
  shell::ShellHooks hooks;
  hooks.setup = [](shell::AppHandle& app) -> Status {
    g_app = &app;
    return {};
  };
  hooks.page_load = [](shell::AppHandle&, shell::Webview& view, const shell::PageLoadEvent& e) {
    if (e.phase == shell::PageLoadPhase::Finished) {
      g_view = &view;
      view.eval(kPageProbe);
    }
    return shell::PageLoadDecision::Allow;
  };
  hooks.command_handler = [count](shell::AppHandle&, std::string_view name, Json args, std::string,
                                  shell::CommandResponder respond) {
    // exchange returns the previous value, so the full-speed phase starts at most once.
    if (name == "bench_ready" && !g_ready.exchange(true)) {
      std::thread([count] { run_phase("a toda velocidad:", count, std::chrono::microseconds(0)); }).detach();
    } else if (name == "bench_result") {
      // Rate comes from the page's first-to-last arrival span, e.g. 20000 events over 400 ms gives
      // 50000 events/s; a zero span prints 0.
      double span = args.value("span_ms", 0.0);
      int got = args.value("count", 0);
      std::printf(
          "  recibidos %d; %.0f eventos/s; latencia p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, máx %.2f ms\n",
          got, span > 0 ? got / (span / 1000.0) : 0.0, args.value("p50", 0.0), args.value("p90", 0.0),
          args.value("p99", 0.0), args.value("max", 0.0));
      std::fflush(stdout);
      // std::_Exit skips stdio flushing, hence the fflush calls before it.
      int phase = ++g_phase;
      if (phase == 1) {
        std::thread([] {
          run_phase("a ritmo de micrófono (50/s):", 500, std::chrono::milliseconds(20));
        }).detach();
      } else {
        std::fflush(stdout);
        std::_Exit(0);
      }
    }
    // Every command, bench_ready included, gets a null answer, so the page's invoke promise
    // settles.
    respond(Json(nullptr));
    return true;
  };
  auto ran = shell::gtk::run(std::move(options), std::move(hooks));
  if (!ran) std::fprintf(stderr, "%s\n", ran.error().c_str());
  // Reached only if the shell's loop returns on its own, before the second result ends the process
  // with status 0.
  return 1;
}
