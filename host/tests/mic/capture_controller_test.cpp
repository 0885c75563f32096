/*
 * Tests the microphone capture controller with a fake audio host. The host's plan scripts the
 * device name, the input config, build and play failures, and callbacks that run on the capture
 * thread. Each start() is a coroutine run to completion on the test's io_context, while the
 * capture runs on its own thread and sends converted 16 kHz mono frames to the app as mic:frame
 * events. The controller keeps one slot for the running capture: a start while it is full changes
 * nothing, and stop empties it and signals the thread. CaptureEnds adds a short no-data limit so
 * that failed or silent streams end with mic:ended. The fixture's destructor stops and waits, so
 * no capture thread outlives its test.
 */
#include "mic/capture_controller.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <latch>
#include <stdexcept>

#include "support/log.hpp"
#include "testing/fake_app.hpp"
#include "testing/fake_audio_input.hpp"

namespace korvik::mic {
namespace {

using namespace std::chrono_literals;
using testing::FakeAudioHost;
using testing::FakeAudioPlan;

// Messages are compared from the text after this prefix, so the level written before it does not
// matter.
constexpr std::string_view kPrefix = "korvik_desktop_lib::mic::platform: ";

// The messages (with their fields) of the microphone's log lines, in order.
std::vector<std::string> mic_messages(const log::Capture& capture) {
  std::vector<std::string> out;
  for (const auto& line : capture.lines()) {
    auto at = line.find(kPrefix);
    if (at != std::string::npos) out.push_back(line.substr(at + kPrefix.size()));
  }
  return out;
}

// Only a whole message matches, not a substring of one.
bool logged(const log::Capture& capture, std::string_view message) {
  for (const auto& m : mic_messages(capture))
    if (m == message) return true;
  return false;
}

class Capture : public ::testing::Test {
 protected:
  // Every test ends with a stop and a wait of up to 10 s, so a capture thread left running fails
  // the test that started it.
  ~Capture() override {
    controller->stop();
    EXPECT_TRUE(controller->wait_for_threads_to_end(10s)) << "a capture thread is still running";
  }

  Status start() {
    std::optional<Status> result;
    // The handler rethrows any exception from the start coroutine and otherwise stores its Status.
    // run() returns only once the coroutine has finished, so result is set before it is read.
    boost::asio::co_spawn(io, controller->start(app), [&](std::exception_ptr e, Status s) {
      if (e) std::rethrow_exception(e);
      result = std::move(s);
    });
    io.restart();
    io.run();
    EXPECT_TRUE(result.has_value());
    // If nothing answered, the caller gets a failure status rather than an empty optional.
    return result.value_or(fail("sin respuesta"));
  }

  // The stream of the latest start (a successful start has already played it).
  std::shared_ptr<testing::FakeStreamControl> stream() { return audio->last_stream(); }

  // Declared first, so it exists before the app and controller and gathers every line they log.
  log::Capture logs;
  boost::asio::io_context io;
  testing::FakeApp app{io};
  std::shared_ptr<FakeAudioHost> audio = std::make_shared<FakeAudioHost>();
  std::unique_ptr<CaptureController> controller = std::make_unique<CaptureController>(audio);
};

TEST_F(Capture, StartsOnANamedThreadLogsTheDeviceAndStopsOnSignal) {
  std::string thread_name;
  FakeAudioPlan plan;
  // on_open runs on the thread that opens the device, so reading that thread's name shows it was
  // named mic-capture.
  plan.on_open = [&] {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    thread_name = name;
  };
  audio->set_plan(plan);

  ASSERT_TRUE(start().has_value());
  EXPECT_EQ(thread_name, "mic-capture");
  ASSERT_TRUE(stream() && stream()->playing());
  // The default plan opens the device natively as F32 at 48000 Hz with 2 channels, and the config
  // line reports a target of 16000 Hz mono.
  EXPECT_EQ(stream()->config().format, SampleFormat::F32);
  EXPECT_EQ(
      mic_messages(logs),
      (std::vector<std::string>{"Mic device: Micrófono de prueba",
                                "Config nativa del mic: format=F32, rate=48000 Hz, channels=2 → target 16000 "
                                "Hz mono",
                                "Captura de micrófono iniciada (nativo → 16kHz mono S16LE)"}));

  ASSERT_TRUE(controller->stop().has_value());
  EXPECT_TRUE(logged(logs, "Señal de stop enviada a la captura de micrófono"));
  ASSERT_TRUE(controller->wait_for_threads_to_end(5s));
  EXPECT_TRUE(stream()->released());
  EXPECT_FALSE(stream()->push(std::vector<float>(6, 0.5f)));  // no handler call after release
  EXPECT_TRUE(logged(logs, "Captura de micrófono detenida"));
  // A stop that was asked for emits no mic:ended or other event.
  EXPECT_TRUE(app.events().empty());
}

TEST_F(Capture, EachSupportedFormatGetsItsHandler) {
  struct Case {
    InputConfig config;
    std::function<bool(testing::FakeStreamControl&)> push;
    std::string payload;
  };
  // Six F32 values at 48000 Hz stereo yield a single sample, 10922, which is one third of 32767
  // rounded down; their mean is also one third. I16 full scale comes out one step inside (32767 to
  // 32766, -32768 to -32767) and 1 becomes 0. U16 is centred on 32768, so 0, 32768 and 65535
  // become -32767, 0 and 32766, one output per input even at 8000 Hz.
  const Case cases[] = {
      {{SampleFormat::F32, 48000, 2},
       [](auto& s) {
         return s.push(std::vector<float>{0.5f, 0.5f, 1.0f, 0.0f, 0.5f, -0.5f});
       },
       R"({"samples":[10922],"sample_rate":16000})"},
      {{SampleFormat::I16, 16000, 1},
       [](auto& s) {
         return s.push(std::vector<std::int16_t>{32767, -32768, 1});
       },
       R"({"samples":[32766,-32767,0],"sample_rate":16000})"},
      {{SampleFormat::U16, 8000, 1},
       [](auto& s) {
         return s.push(std::vector<std::uint16_t>{0, 32768, 65535});
       },
       R"({"samples":[-32767,0,32766],"sample_rate":16000})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(short_name(c.config.format)));
    FakeAudioPlan plan;
    plan.config = c.config;
    audio->set_plan(plan);
    // Clearing first means each row counts only its own frame.
    app.clear_events();
    ASSERT_TRUE(start().has_value());
    ASSERT_TRUE(c.push(*stream()));
    auto events = app.events_named("mic:frame");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, c.payload);
    // Stopping and waiting between rows lets the next start find the slot empty.
    ASSERT_TRUE(controller->stop().has_value());
    ASSERT_TRUE(controller->wait_for_threads_to_end(5s));
  }
}

TEST_F(Capture, EveryFailureAnswersItsTextAndLeavesNothingRunning) {
  struct Row {
    std::string what;
    FakeAudioPlan plan;
    std::string error;
  };
  std::vector<Row> rows;
  // Each row starts from a default plan and changes one thing in it.
  auto row = [&](std::string what, auto change, std::string error) {
    FakeAudioPlan plan;
    change(plan);
    rows.push_back({std::move(what), std::move(plan), std::move(error)});
  };
  row(
      "sin dispositivo", [](auto& p) { p.no_device = "Connection refused"; },
      std::string(kNoMicrophoneError));
  row(
      "config ilegible", [](auto& p) { p.config = fail("acceso denegado"); },
      "No se pudo leer la config del micrófono (¿permiso denegado?): acceso denegado");
  // Every format other than F32, I16 and U16 is refused with its short name in the text.
  for (auto format : kAllSampleFormats) {
    if (format == SampleFormat::F32 || format == SampleFormat::I16 || format == SampleFormat::U16) continue;
    std::string name(short_name(format));
    row(
        "formato " + name,
        [format](auto& p) {
          p.config = InputConfig{format, 48000, 1};
        },
        "Formato de micrófono no soportado: " + name + " (se esperaba F32, I16 o U16)");
  }
  // For each supported format, a build failure reports that format's lower-case tag.
  for (auto [format, tag] : {std::pair{SampleFormat::F32, "f32"}, std::pair{SampleFormat::I16, "i16"},
                             std::pair{SampleFormat::U16, "u16"}}) {
    row(
        std::string("apertura ") + tag,
        [format](auto& p) {
          p.config = InputConfig{format, 44100, 1};
          p.build_error = "dispositivo ocupado";
        },
        std::string("Error al abrir stream mic (") + tag + "): dispositivo ocupado");
  }
  row(
      "arranque", [](auto& p) { p.play_error = "no arranca"; }, "Error al iniciar stream mic: no arranca");
  row(
      "hilo caído", [](auto& p) { p.throw_on_open = true; }, std::string(kThreadEndedEarlyError));

  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    audio->set_plan(r.plan);
    auto answer = start();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), r.error);
    EXPECT_TRUE(controller->wait_for_threads_to_end(5s));
    // Even when a start fails, every stream built so far is released.
    for (const auto& s : audio->streams()) EXPECT_TRUE(s->released());
  }
  EXPECT_FALSE(logged(logs, "Captura de micrófono iniciada (nativo → 16kHz mono S16LE)"));
  EXPECT_FALSE(logged(logs, "Captura de micrófono detenida"));
  // The slot stayed empty: stopping sends nothing.
  ASSERT_TRUE(controller->stop().has_value());
  EXPECT_FALSE(logged(logs, "Señal de stop enviada a la captura de micrófono"));
}

TEST_F(Capture, AThreadThatCannotBeCreatedIsReported) {
  // This launcher fails without running the thread body, so no device is opened and no thread is
  // counted. The controller prefixes the launcher's error text.
  controller = std::make_unique<CaptureController>(audio, [](std::move_only_function<void()>) -> Status {
    return fail("Resource temporarily unavailable");
  });
  auto answer = start();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "No se pudo crear el hilo de captura: Resource temporarily unavailable");
  EXPECT_EQ(controller->live_threads(), 0u);
  EXPECT_EQ(audio->devices_opened(), 0u);
}

// Two stops in a row with nothing running both succeed and log no microphone line.
TEST_F(Capture, StopWithNothingRunningSucceedsSilently) {
  ASSERT_TRUE(controller->stop().has_value());
  ASSERT_TRUE(controller->stop().has_value());
  EXPECT_TRUE(mic_messages(logs).empty());
}

TEST_F(Capture, ASecondStartWhileCapturingChangesNothing) {
  // The second start reuses the running capture: one device opened and one live thread.
  ASSERT_TRUE(start().has_value());
  ASSERT_TRUE(start().has_value());
  EXPECT_TRUE(logged(logs, "Captura de micrófono ya activa — no se reinicia"));
  EXPECT_EQ(audio->devices_opened(), 1u);
  EXPECT_EQ(controller->live_threads(), 1u);
  EXPECT_TRUE(stream()->playing());
}

TEST_F(Capture, StartRightAfterStopDoesNotWaitForTheOldStreamToClose) {
  // The old stream's release blocks on this latch, keeping its thread alive while the next start
  // runs.
  std::latch release_old(1);
  FakeAudioPlan slow_release;
  slow_release.on_release = [&] { release_old.wait(); };
  audio->set_plan(slow_release);
  ASSERT_TRUE(start().has_value());
  auto old_stream = stream();
  ASSERT_TRUE(controller->stop().has_value());

  audio->set_plan(FakeAudioPlan{});
  ASSERT_TRUE(start().has_value());  // the old thread is still stuck closing its stream
  EXPECT_NE(stream(), old_stream);
  EXPECT_TRUE(stream()->playing());
  // Two live threads: the old one still releasing its stream, the new one capturing.
  EXPECT_EQ(controller->live_threads(), 2u);

  // Opening the latch lets the old thread finish, so the final wait can succeed.
  release_old.count_down();
  ASSERT_TRUE(controller->stop().has_value());
  EXPECT_TRUE(controller->wait_for_threads_to_end(5s));
  EXPECT_TRUE(old_stream->released());
}

TEST_F(Capture, TwoStartsAtOnceLeaveOneCaptureRunning) {
  // Each start's on_open blocks here until both have arrived, so the two starts open devices at
  // the same time.
  std::latch both_opening(2);
  FakeAudioPlan plan;
  plan.on_open = [&] { both_opening.arrive_and_wait(); };  // both found the slot empty
  audio->set_plan(plan);

  std::vector<Status> answers;
  for (int i = 0; i < 2; ++i) {
    boost::asio::co_spawn(io, controller->start(app),
                          [&](std::exception_ptr, Status s) { answers.push_back(s); });
  }
  // io has not run yet in this test, so run() needs no restart.
  io.run();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0].has_value() && answers[1].has_value());
  ASSERT_EQ(audio->streams().size(), 2u);

  // Storing the later sender dropped the earlier one, which stops its thread.
  EXPECT_TRUE([&] {
    // Polls for up to 5 s (500 rounds of 10 ms) for the dropped thread to end.
    for (int i = 0; i < 500 && controller->live_threads() != 1; ++i) std::this_thread::sleep_for(10ms);
    return controller->live_threads() == 1;
  }());
  int playing = 0;
  for (const auto& s : audio->streams()) playing += s->playing() ? 1 : 0;
  // Exactly one of the two streams is still playing.
  EXPECT_EQ(playing, 1);
}

// The page gave up (stop) while the start was still opening the device: the stop is not lost. The start
// answers, but its capture is stopped at once and the slot stays empty, so the next start starts afresh.
TEST_F(Capture, AStopWhileStartingIsHonouredWhenTheStartCompletes) {
  FakeAudioPlan plan;
  plan.on_open = [&] { EXPECT_TRUE(controller->stop().has_value()); };  // on the capture thread, mid-start
  audio->set_plan(plan);
  ASSERT_TRUE(start().has_value());
  ASSERT_TRUE(controller->wait_for_threads_to_end(5s));
  auto first = stream();
  EXPECT_TRUE(first->released());
  // The early stop logs its own line as well as the ordinary stopped line.
  EXPECT_TRUE(logged(logs, "Captura de micrófono detenida al iniciar: se pidió parar mientras arrancaba"));
  EXPECT_TRUE(logged(logs, "Captura de micrófono detenida"));

  audio->set_plan(FakeAudioPlan{});
  ASSERT_TRUE(start().has_value());
  // No already-active line appears, which shows the slot was empty when this start ran.
  EXPECT_FALSE(logged(logs, "Captura de micrófono ya activa — no se reinicia"));
  EXPECT_NE(stream(), first);
  EXPECT_TRUE(stream()->playing());
  EXPECT_EQ(controller->live_threads(), 1u);
}

class CaptureEnds : public Capture {
 protected:
  // Uses the real thread launcher with 400 ms as the third argument; the silence test below ends
  // between 300 ms and 2 s after delivery stops.
  CaptureEnds() { controller = std::make_unique<CaptureController>(audio, launch_capture_thread, 400ms); }
  // Blocks up to 5 s for n mic:ended events, since the capture thread emits them on its own.
  bool wait_ended(std::size_t n = 1) { return app.wait_for_events("mic:ended", n, 5s); }
  Json ended_payload() { return app.events_named("mic:ended").back().json(); }
};

// A stream that fails for good (device unplugged, audio service gone) or stops delivering ends the capture:
// the stream is released, the page hears "mic:ended" with the reason, and the next start works.
TEST_F(CaptureEnds, AFailedStreamEndsTheCaptureAndFreesTheSlot) {
  ASSERT_TRUE(start().has_value());
  auto first = stream();
  ASSERT_TRUE(first->push(std::vector<float>(6, 0.5f)));
  // Makes the fake stream fail for good, as an unplugged device would.
  first->end_stream();
  ASSERT_TRUE(wait_ended());
  EXPECT_EQ(ended_payload().at("reason"), std::string(kStreamEndedReason));
  // The payload holds the reason key and nothing else.
  EXPECT_EQ(ended_payload().size(), 1u);
  ASSERT_TRUE(controller->wait_for_threads_to_end(5s));
  EXPECT_TRUE(first->released());
  EXPECT_TRUE(logged(logs, "Captura de micrófono terminada: " + std::string(kStreamEndedReason)));
  // A capture that ends by itself is logged as ended, never as stopped.
  EXPECT_FALSE(logged(logs, "Captura de micrófono detenida"));

  ASSERT_TRUE(start().has_value());
  EXPECT_NE(stream(), first);
  EXPECT_TRUE(stream()->playing());
  ASSERT_TRUE(controller->stop().has_value());
  EXPECT_TRUE(logged(logs, "Señal de stop enviada a la captura de micrófono"));
}

TEST_F(CaptureEnds, AStreamThatStopsDeliveringEndsAfterTheNoDataLimit) {
  ASSERT_TRUE(start().has_value());
  // Delivering keeps it alive well past the limit, even with buffers too short to yield a sample.
  const auto until = std::chrono::steady_clock::now() + 1200ms;
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(stream()->push(std::vector<float>(2, 0.1f)));
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(app.events_named("mic:ended").size(), 0u);
  const auto silent_since = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_ended());
  const auto waited = std::chrono::steady_clock::now() - silent_since;
  // The bounds leave slack on both sides of the 400 ms limit.
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 2s);
  EXPECT_EQ(ended_payload().at("reason"), std::string(kNoDataReason));
  ASSERT_TRUE(controller->wait_for_threads_to_end(5s));
  // Nothing left to stop: a stop is silent, and a start opens the device again.
  const auto before = mic_messages(logs).size();
  ASSERT_TRUE(controller->stop().has_value());
  EXPECT_EQ(mic_messages(logs).size(), before);
  ASSERT_TRUE(start().has_value());
  // Two devices opened in all, because the ended capture left the slot empty.
  EXPECT_EQ(audio->devices_opened(), 2u);
}

TEST_F(Capture, ZeroChannelsAndZeroHertzAreCapturedAsMonoAt16k) {
  FakeAudioPlan plan;
  // Zero rate and zero channels are logged as given, and the samples still come out one per input:
  // 16384 becomes 16383, the same scaling as the I16 row above.
  plan.config = InputConfig{SampleFormat::I16, 0, 0};
  audio->set_plan(plan);
  ASSERT_TRUE(start().has_value());
  EXPECT_TRUE(
      logged(logs, "Config nativa del mic: format=I16, rate=0 Hz, channels=0 → target 16000 Hz mono"));
  ASSERT_TRUE(stream()->push(std::vector<std::int16_t>{16384, -16384, 0}));
  ASSERT_EQ(app.events_named("mic:frame").size(), 1u);
  EXPECT_EQ(app.events_named("mic:frame")[0].payload, R"({"samples":[16383,-16383,0],"sample_rate":16000})");
}

TEST_F(Capture, AnUnreadableNameIsLoggedEmptyAndAStreamErrorChangesNothing) {
  FakeAudioPlan plan;
  // An unreadable device name is logged as an empty name, and the start still succeeds.
  plan.name = fail("sin nombre");
  audio->set_plan(plan);
  ASSERT_TRUE(start().has_value());
  EXPECT_TRUE(logged(logs, "Mic device: "));

  // A stream error is only logged at ERROR level. The stream keeps playing and the slot stays
  // full, so the next start reports the capture as already active.
  ASSERT_TRUE(stream()->raise_error("buffer overrun"));
  bool error_line = false;
  for (const auto& line : logs.lines())
    error_line |= line.find("ERROR korvik_desktop_lib::mic::platform: Error stream mic: buffer overrun") !=
                  std::string::npos;
  EXPECT_TRUE(error_line);
  EXPECT_TRUE(stream()->playing());
  ASSERT_TRUE(start().has_value());
  EXPECT_TRUE(logged(logs, "Captura de micrófono ya activa — no se reinicia"));
}

TEST_F(Capture, APoisonedSlotFailsBothCommandsAndChangesNothing) {
  ASSERT_TRUE(start().has_value());
  // The lambda throws while the slot's lock is held, which poisons that lock.
  EXPECT_THROW(controller->with_slot_locked([] { throw std::runtime_error("fallo dentro"); }),
               std::runtime_error);

  auto started = start();
  ASSERT_FALSE(started.has_value());
  // From here on, both start and stop fail with the poisoned-lock text, and neither opens a device
  // nor touches the running capture.
  EXPECT_EQ(started.error(), "poisoned lock: another task failed inside");
  auto stopped = controller->stop();
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), "poisoned lock: another task failed inside");
  EXPECT_EQ(audio->devices_opened(), 1u);
  EXPECT_TRUE(stream()->playing());  // the running capture was not touched

  // The poisoned controller cannot stop it any more; the test ends it by dropping the controller's slot.
  auto leftover = stream();
  // Destroying the controller drops its slot; the thread then releases its stream, which is polled
  // for up to 5 s.
  controller.reset();
  for (int i = 0; i < 500 && !leftover->released(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(leftover->released());
  // A fresh controller lets the fixture's destructor stop and wait as usual.
  controller = std::make_unique<CaptureController>(audio);
}

}  // namespace
}  // namespace korvik::mic
