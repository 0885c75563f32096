#include "mic/capture_controller.hpp"

#include <fmt/format.h>
#include <pthread.h>

#include <boost/asio/use_awaitable.hpp>
#include <system_error>
#include <thread>

#include "mic/frame_delivery.hpp"
#include "support/log.hpp"

namespace korvik::mic {
namespace {

constexpr auto kTarget = log::target::mic;

// Chooses the data handler for the stream's format; nothing for formats the converter does not take.
struct HandlerChoice {
  DataHandler handler;
  std::string_view tag;  // in the opening error text
};

std::optional<HandlerChoice> handler_for(SampleFormat format, std::shared_ptr<FrameDelivery> delivery) {
  switch (format) {
    case SampleFormat::F32:
      return HandlerChoice{[delivery](const void* data, std::size_t count) {
                             delivery->on_f32({static_cast<const float*>(data), count});
                           },
                           "f32"};
    case SampleFormat::I16:
      return HandlerChoice{[delivery](const void* data, std::size_t count) {
                             delivery->on_i16({static_cast<const std::int16_t*>(data), count});
                           },
                           "i16"};
    case SampleFormat::U16:
      return HandlerChoice{[delivery](const void* data, std::size_t count) {
                             delivery->on_u16({static_cast<const std::uint16_t*>(data), count});
                           },
                           "u16"};
    default:
      return std::nullopt;
  }
}

}  // namespace

Status launch_capture_thread(std::move_only_function<void()> body) {
  try {
    std::thread thread([body = std::move(body)]() mutable {
      pthread_setname_np(pthread_self(), "mic-capture");
      body();
    });
    thread.detach();
    return {};
  } catch (const std::system_error& e) {
    return fail(e.code().message());
  }
}

void run_capture(AudioHost& audio, shell::AppHandle& app, ReportSender report, StopReceiver stop,
                 CaptureWatch watch) {
  auto device = audio.default_input_device();
  if (!device) {
    report.failed(std::string(kNoMicrophoneError));
    return;
  }
  log::info(kTarget, "Mic device: " + (*device)->name().value_or(""));

  auto config = (*device)->default_config();
  if (!config) {
    report.failed("No se pudo leer la config del micrófono (¿permiso denegado?): " + config.error());
    return;
  }
  log::info(
      kTarget,
      fmt::format("Config nativa del mic: format={}, rate={} Hz, channels={} → target {} Hz mono",
                  short_name(config->format), config->sample_rate, config->channels, kTargetSampleRate));

  auto delivery = std::make_shared<FrameDelivery>(app, config->channels, config->sample_rate);
  auto choice = handler_for(config->format, std::move(delivery));
  if (!choice) {
    report.failed(fmt::format("Formato de micrófono no soportado: {} (se esperaba F32, I16 o U16)",
                              short_name(config->format)));
    return;
  }
  auto on_error = [](const std::string& text) { log::error(kTarget, "Error stream mic: " + text); };
  // Every buffer counts as a sign of life, also one too short to yield a sample.
  auto deliveries = std::make_shared<std::atomic<std::uint64_t>>(0);
  DataHandler counted = [handler = std::move(choice->handler), deliveries](const void* data, std::size_t n) {
    deliveries->fetch_add(1, std::memory_order_relaxed);
    handler(data, n);
  };
  auto stream = (*device)->build_input_stream(*config, std::move(counted), on_error);
  if (!stream) {
    report.failed(fmt::format("Error al abrir stream mic ({}): {}", choice->tag, stream.error()));
    return;
  }
  if (auto played = (*stream)->play(); !played) {
    stream->reset();
    report.failed("Error al iniciar stream mic: " + played.error());
    return;
  }
  report.started();

  // Until told to stop, unless the stream fails for good or stops delivering: then the capture ends by
  // itself, so the slot does not claim a live microphone that sends nothing.
  constexpr auto kPoll = std::chrono::milliseconds(100);
  std::optional<std::string_view> ended;
  std::uint64_t seen = deliveries->load();
  auto last_sign_of_life = std::chrono::steady_clock::now();
  while (!stop.wait_for(kPoll)) {
    if ((*stream)->ended()) {
      ended = kStreamEndedReason;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (const std::uint64_t count = deliveries->load(); count != seen) {
      seen = count;
      last_sign_of_life = now;
    } else if (now - last_sign_of_life >= watch.no_data_limit) {
      ended = kNoDataReason;
      break;
    }
  }
  stream->reset();
  device->reset();
  if (!ended) {
    log::info(kTarget, "Captura de micrófono detenida");
    return;
  }
  log::warn(kTarget, "Captura de micrófono terminada: " + std::string(*ended));
  if (watch.ended) watch.ended(*ended);
}

CaptureController::CaptureController(std::shared_ptr<AudioHost> audio, ThreadLauncher launcher,
                                     std::chrono::milliseconds no_data_limit)
    : audio_(std::move(audio)), launcher_(std::move(launcher)), no_data_limit_(no_data_limit) {}

void CaptureController::capture_ended(std::uint64_t capture, shell::AppHandle& app, std::string_view reason) {
  {
    auto slot = slot_.lock();
    if (!slot) return;
    // Only this capture's own sender: a newer capture may hold the slot by now.
    if ((*slot)->capture == capture && (*slot)->sender) (*slot)->sender.reset();
  }
  Json payload = Json::object();
  payload["reason"] = std::string(reason);
  if (auto emitted = app.emit(kMicEndedEvent, payload); !emitted) {
    log::warn(kTarget, "Error emitiendo mic:ended: " + emitted.error());
  }
}

boost::asio::awaitable<Status> CaptureController::start(shell::AppHandle& app) {
  std::uint64_t stops_before = 0;
  {
    auto slot = slot_.lock();
    if (!slot) co_return fail(slot.error());
    if ((*slot)->sender) {
      log::info(kTarget, "Captura de micrófono ya activa — no se reinicia");
      co_return Status{};
    }
    stops_before = (*slot)->stops;
  }
  const std::uint64_t capture = ++next_capture_;

  auto [stop_sender, stop_receiver] = make_stop_channel();
  auto [report_sender, report_receiver] = make_report_channel();

  // The thread counts as live from here until its body is destroyed, also when it never gets to run.
  struct LiveToken {
    std::shared_ptr<ThreadCount> count;
    explicit LiveToken(std::shared_ptr<ThreadCount> c) : count(std::move(c)) {
      std::lock_guard lock(count->mutex);
      ++count->live;
    }
    LiveToken(LiveToken&&) noexcept = default;
    ~LiveToken() {
      if (!count) return;
      std::lock_guard lock(count->mutex);
      --count->live;
      count->cv.notify_all();
    }
  };

  CaptureWatch watch{no_data_limit_,
                     [this, capture, &app](std::string_view reason) { capture_ended(capture, app, reason); }};
  auto body = [audio = audio_, &app, report = std::move(report_sender), stop = std::move(stop_receiver),
               watch = std::move(watch), token = LiveToken(threads_)]() mutable {
    try {
      run_capture(*audio, app, std::move(report), std::move(stop), std::move(watch));
    } catch (const std::exception& e) {
      log::error(kTarget, std::string("El hilo de captura falló: ") + e.what());
    } catch (...) {
      log::error(kTarget, "El hilo de captura falló");
    }
  };
  if (auto launched = launcher_(std::move(body)); !launched) {
    co_return fail("No se pudo crear el hilo de captura: " + launched.error());
  }

  StartReport report = co_await report_receiver.async_receive(boost::asio::use_awaitable);
  switch (report.kind) {
    case StartReport::Kind::Started: {
      auto slot = slot_.lock();
      if (!slot) co_return fail(slot.error());
      if ((*slot)->stops != stops_before) {
        // stop_mic_capture came while this start was waiting: honour it now rather than leave the
        // microphone open with nobody to stop it.
        stop_sender.send();
        log::info(kTarget, "Captura de micrófono detenida al iniciar: se pidió parar mientras arrancaba");
        co_return Status{};
      }
      (*slot)->sender = std::move(stop_sender);  // replaces (and so stops) a capture that started meanwhile
      (*slot)->capture = capture;
      log::info(kTarget, "Captura de micrófono iniciada (nativo → 16kHz mono S16LE)");
      co_return Status{};
    }
    case StartReport::Kind::Failed:
      co_return fail(std::move(report.error));
    case StartReport::Kind::Closed:
      break;
  }
  co_return fail(std::string(kThreadEndedEarlyError));
}

Status CaptureController::stop() {
  auto slot = slot_.lock();
  if (!slot) return fail(slot.error());
  ++(*slot)->stops;
  std::optional<StopSender> sender = std::exchange((*slot)->sender, std::nullopt);
  if (sender) {
    sender->send();  // the thread may already be gone; nothing to do then
    log::info(kTarget, "Señal de stop enviada a la captura de micrófono");
    sender.reset();
  }
  return {};
}

std::size_t CaptureController::live_threads() const {
  std::lock_guard lock(threads_->mutex);
  return threads_->live;
}

bool CaptureController::wait_for_threads_to_end(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(threads_->mutex);
  return threads_->cv.wait_for(lock, timeout, [&] { return threads_->live == 0; });
}

void CaptureController::with_slot_locked(const std::function<void()>& fn) {
  auto slot = slot_.lock();
  if (!slot) return;
  fn();
}

}  // namespace korvik::mic
