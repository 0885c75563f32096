// Capture from a real PulseAudio server: a null sink whose monitor is remapped into the default source, fed
// with Spanish speech from espeak-ng through paplay. The server is started once by this test binary in a
// private runtime directory.
#include "mic/pulse_audio_input.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "mic/capture_controller.hpp"
#include "mic/mic_commands.hpp"
#include "support/log.hpp"
#include "testing/child_process.hpp"
#include "testing/fake_app.hpp"

// libpulse is not built for ThreadSanitizer: it hands a freshly made mutex to its main-loop thread through
// its own lock-free queues, which TSan cannot see, so the first lock of such a mutex looks like a race with
// its allocation. Only that pattern is silenced; races in our code are still reported.
extern "C" const char* __tsan_default_suppressions() { return "race:pa_mutex_lock\n"; }

namespace korvik::mic {
namespace {

using namespace std::chrono_literals;
using testing::ChildOptions;
using testing::ChildProcess;

class PulseServer : public ::testing::Environment {
 public:
  static PulseServer* instance;

  void SetUp() override {
    char pattern[] = "/tmp/korvik-pulse-XXXXXX";
    dir_ = mkdtemp(pattern);
    socket_ = dir_ / "native";
    std::ofstream script(dir_ / "server.pa");
    script << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_.string() << "\n"
           << "load-module module-null-sink sink_name=korvik_sink rate=48000 norewinds=1\n"
           << "load-module module-remap-source master=korvik_sink.monitor source_name=korvik_mic\n"
           << "load-module module-remap-source master=korvik_sink.monitor source_name=korvik_mic_f32 "
              "format=float32le rate=44100 channels=1\n"
           << "set-default-source korvik_mic\n";
    script.close();
    setenv("PULSE_SERVER", server().c_str(), 1);
    start();

    speech_ = dir_ / "habla.wav";
    auto made = testing::run_command(
        ChildOptions({"espeak-ng", "-v", "es", "-w", speech_.string(),
                      "Hola, me llamo Korvik. Hoy vamos a contar juntos: uno, dos, tres, cuatro y cinco. "
                      "¿Estás listo para aprender?"}),
        30s);
    ASSERT_TRUE(made && made->status == 0) << "espeak-ng falló";
  }

  void TearDown() override {
    server_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void start() {
    std::filesystem::create_directories(dir_ / "runtime");
    server_ = std::make_unique<ChildProcess>(
        ChildOptions({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                      "--system=false", "--realtime=no", "--high-priority=no", "--disallow-module-loading=no",
                      "-F", (dir_ / "server.pa").string()},
                     {{"XDG_RUNTIME_DIR", dir_.string()},
                      {"PULSE_RUNTIME_PATH", (dir_ / "runtime").string()},
                      {"PULSE_STATE_PATH", (dir_ / "state").string()},
                      {"HOME", dir_.string()}},
                     {"PULSE_SERVER"}));
    // Up to 30 s: on a loaded two-core machine the server can take a while to come up.
    for (int i = 0; i < 600; ++i) {
      if (pactl({"info"})) return;
      std::this_thread::sleep_for(50ms);
    }
    FAIL() << "PulseAudio no arrancó";
  }
  void kill_server() { server_.reset(); }
  void pause() { server_->signal(SIGSTOP); }
  void resume() { server_->signal(SIGCONT); }

  std::string server() const { return "unix:" + socket_.string(); }

  bool pactl(std::vector<std::string> args) {
    args.insert(args.begin(), "pactl");
    auto r = testing::run_command(ChildOptions(args, {{"PULSE_SERVER", server()}}), 10s);
    return r && r->status == 0;
  }

  // Plays the speech file into the null sink; returns once playback ended.
  bool play_speech() {
    auto r = testing::run_command(
        ChildOptions({"paplay", "--device=korvik_sink", speech_.string()}, {{"PULSE_SERVER", server()}}),
        60s);
    return r && r->status == 0;
  }

 private:
  std::filesystem::path dir_, socket_, speech_;
  std::unique_ptr<ChildProcess> server_;
};
PulseServer* PulseServer::instance = nullptr;

[[maybe_unused]] const auto* registered = [] {
  PulseServer::instance = new PulseServer;
  return ::testing::AddGlobalTestEnvironment(PulseServer::instance);
}();

struct Stats {
  std::size_t samples = 0;
  double rms = 0;
};

Stats stats_of(const std::vector<testing::RecordedEvent>& events, std::size_t from, std::size_t to) {
  Stats s;
  double sum_squares = 0;
  for (std::size_t i = from; i < to && i < events.size(); ++i) {
    auto json = events[i].json();
    EXPECT_EQ(json["sample_rate"], 16000);
    for (const auto& v : json["samples"]) {
      double x = v.get<int>();
      sum_squares += x * x;
      ++s.samples;
    }
  }
  s.rms = s.samples == 0 ? 0 : std::sqrt(sum_squares / static_cast<double>(s.samples));
  return s;
}

class PulseCapture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(PulseServer::instance->pactl({"set-default-source", "korvik_mic"})); }
  void TearDown() override {
    process_capture().stop();
    EXPECT_TRUE(process_capture().wait_for_threads_to_end(10s));
  }

  Result<Json> start_command() {
    std::optional<Result<Json>> answer;
    boost::asio::co_spawn(io, start_mic_capture_command(Json::object(), CommandContext{app, "main"}),
                          [&](std::exception_ptr, Result<Json> r) { answer = std::move(r); });
    io.restart();
    io.run();
    return answer.value_or(fail("sin respuesta"));
  }
  Status start_with(CaptureController& controller) {
    std::optional<Status> answer;
    boost::asio::co_spawn(io, controller.start(app),
                          [&](std::exception_ptr, Status s) { answer = std::move(s); });
    io.restart();
    io.run();
    return answer.value_or(fail("sin respuesta"));
  }

  // Samples delivered during `window` of wall-clock time while capturing.
  std::size_t samples_during(std::chrono::milliseconds window) {
    auto before = app.events_named("mic:frame").size();
    std::this_thread::sleep_for(window);
    auto events = app.events_named("mic:frame");
    return stats_of(events, before, events.size()).samples;
  }

  log::Capture logs;
  boost::asio::io_context io;
  testing::FakeApp app{io};
};

TEST_F(PulseCapture, SpeechArrivesAsSixteenKilohertzFrames) {
  auto answer = start_command();
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, Json(nullptr));
  EXPECT_TRUE(
      logs.contains("Config nativa del mic: format=I16, rate=48000 Hz, channels=2 → target 16000 Hz mono"));
  EXPECT_TRUE(logs.contains("Mic device: "));
  EXPECT_TRUE(logs.contains("Captura de micrófono iniciada (nativo → 16kHz mono S16LE)"));

  ASSERT_TRUE(app.wait_for_events("mic:frame", 1, 5s)) << "no llegó ningún mic:frame";
  std::this_thread::sleep_for(300ms);
  // The silent sink's monitor runs in real time: about 16000 samples per second.
  auto samples = samples_during(2000ms);
  EXPECT_GT(samples, 32000 * 0.85);
  EXPECT_LT(samples, 32000 * 1.15);

  auto silent_until = app.events_named("mic:frame").size();
  EXPECT_LT(stats_of(app.events_named("mic:frame"), 0, silent_until).rms, 50.0);
  ASSERT_TRUE(PulseServer::instance->play_speech());
  std::this_thread::sleep_for(300ms);
  auto events = app.events_named("mic:frame");
  auto speech = stats_of(events, silent_until, events.size());
  EXPECT_GT(speech.rms, 300.0) << "la voz no se oye en las muestras";

  CommandContext ctx{app, "main"};
  ASSERT_TRUE(stop_mic_capture_command(Json::object(), ctx).has_value());
  EXPECT_TRUE(process_capture().wait_for_threads_to_end(5s));
  EXPECT_TRUE(logs.contains("Captura de micrófono detenida"));
}

TEST_F(PulseCapture, TheSourceSampleSpecIsTheOneCaptured) {
  ASSERT_TRUE(PulseServer::instance->pactl({"set-default-source", "korvik_mic_f32"}));
  ASSERT_TRUE(start_command().has_value());
  EXPECT_TRUE(
      logs.contains("Config nativa del mic: format=F32, rate=44100 Hz, channels=1 → target 16000 Hz mono"));
  ASSERT_TRUE(app.wait_for_events("mic:frame", 1, 5s));
  auto samples = samples_during(2000ms);
  EXPECT_GT(samples, 32000 * 0.85);
  EXPECT_LT(samples, 32000 * 1.15);
}

TEST_F(PulseCapture, ASpeakerMonitorIsNotAMicrophone) {
  ASSERT_TRUE(PulseServer::instance->pactl({"set-default-source", "korvik_sink.monitor"}));
  auto answer = start_command();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), kNoMicrophoneError);
}

TEST_F(PulseCapture, NoServerMeansNoMicrophone) {
  setenv("PULSE_SERVER", "unix:/nonexistent/korvik/native", 1);
  auto answer = start_command();
  setenv("PULSE_SERVER", PulseServer::instance->server().c_str(), 1);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), kNoMicrophoneError);
  EXPECT_TRUE(process_capture().wait_for_threads_to_end(5s));
}

TEST_F(PulseCapture, AStalledServerNeitherHangsAStartNorAStop) {
  ASSERT_TRUE(start_command().has_value());
  ASSERT_TRUE(app.wait_for_events("mic:frame", 1, 5s));

  PulseServer::instance->pause();
  // Stopping answers at once and the capture thread still ends: releasing the stream does not wait for the
  // server.
  ASSERT_TRUE(process_capture().stop().has_value());
  EXPECT_TRUE(process_capture().wait_for_threads_to_end(5s));
  EXPECT_TRUE(logs.contains("Captura de micrófono detenida"));

  // A start against the stalled server gives up after the request deadline.
  CaptureController quick(make_pulse_audio_host({.request_timeout = 1000ms}));
  auto answer = start_with(quick);
  PulseServer::instance->resume();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), kNoMicrophoneError);
  EXPECT_TRUE(quick.wait_for_threads_to_end(5s));
}

// The microphone is unplugged mid-capture (its source goes away): the capture ends by itself and says so, and
// the next start captures from the new default source.
TEST_F(PulseCapture, AnUnpluggedMicrophoneEndsTheCaptureAndTheNextStartWorks) {
  ASSERT_TRUE(PulseServer::instance->pactl(
      {"load-module", "module-remap-source", "master=korvik_sink.monitor", "source_name=korvik_mic_usb"}));
  ASSERT_TRUE(PulseServer::instance->pactl({"set-default-source", "korvik_mic_usb"}));
  ASSERT_TRUE(start_command().has_value());
  ASSERT_TRUE(app.wait_for_events("mic:frame", 1, 5s));
  ASSERT_EQ(std::system("pactl unload-module $(pactl list short modules | "
                        "awk '/source_name=korvik_mic_usb/ {print $1}')"),
            0);
  ASSERT_TRUE(app.wait_for_events("mic:ended", 1, 5s)) << logs.text();
  EXPECT_EQ(app.events_named("mic:ended").front().json().at("reason"), std::string(kStreamEndedReason));
  EXPECT_TRUE(process_capture().wait_for_threads_to_end(5s));

  ASSERT_TRUE(PulseServer::instance->pactl({"set-default-source", "korvik_mic"}));
  const auto frames = app.events_named("mic:frame").size();
  ASSERT_TRUE(start_command().has_value());
  EXPECT_TRUE(app.wait_for_events("mic:frame", frames + 1, 5s));
  ASSERT_TRUE(process_capture().stop().has_value());
  EXPECT_TRUE(process_capture().wait_for_threads_to_end(5s));
}

TEST_F(PulseCapture, AServerThatGoesAwayIsAStreamErrorAndStopStillWorks) {
  ASSERT_TRUE(start_command().has_value());
  ASSERT_TRUE(app.wait_for_events("mic:frame", 1, 5s));
  PulseServer::instance->kill_server();
  for (int i = 0; i < 500 && !logs.contains("Error stream mic: "); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(logs.contains("Error stream mic: "));
  // The capture ends by itself and tells the page; the slot is free for the next start.
  ASSERT_TRUE(app.wait_for_events("mic:ended", 1, 5s));
  EXPECT_EQ(app.events_named("mic:ended").front().json().at("reason"), std::string(kStreamEndedReason));
  EXPECT_TRUE(process_capture().wait_for_threads_to_end(5s));
  ASSERT_TRUE(process_capture().stop().has_value());
  EXPECT_TRUE(process_capture().wait_for_threads_to_end(5s));
  PulseServer::instance->start();
}

}  // namespace
}  // namespace korvik::mic
