#pragma once
// Microphone capture control: the stop-signal slot (filled only while a capture runs), start and stop, and
// the "mic-capture" thread that opens the default input device and keeps its stream alive until told to stop.
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "mic/audio_input.hpp"
#include "mic/capture_channels.hpp"
#include "mic/poisonable_mutex.hpp"
#include "shell/app_handle.hpp"
#include "support/result.hpp"

namespace korvik::mic {

inline constexpr std::string_view kNoMicrophoneError =
    "No se encontró micrófono. Verifica que el dispositivo esté conectado y que Korvik tenga permiso de "
    "micrófono en Ajustes del Sistema.";
inline constexpr std::string_view kThreadEndedEarlyError = "El hilo de captura terminó antes de inicializar";

// A capture that ends by itself (not by stop_mic_capture) frees the slot, so a later start works, and tells
// the page with this event: {"reason": one of the two texts below}.
inline constexpr std::string_view kMicEndedEvent = "mic:ended";
inline constexpr std::string_view kStreamEndedReason =
    "El micrófono se desconectó o el servicio de audio dejó de responder";
inline constexpr std::string_view kNoDataReason = "El micrófono dejó de enviar audio";
// How long a playing stream may go without delivering anything before the capture counts as ended.
inline constexpr std::chrono::milliseconds kNoDataLimit{5'000};

// How the capture thread watches its stream, and whom it tells when the capture ends by itself.
struct CaptureWatch {
  std::chrono::milliseconds no_data_limit = kNoDataLimit;
  std::function<void(std::string_view reason)> ended;  // called on the capture thread after release
};

// Starts `body` on a new detached thread named "mic-capture"; fails with the system's text when no thread can
// be created (the body is then dropped without running).
using ThreadLauncher = std::function<Status(std::move_only_function<void()> body)>;
Status launch_capture_thread(std::move_only_function<void()> body);

class CaptureController {
 public:
  explicit CaptureController(std::shared_ptr<AudioHost> audio,
                             ThreadLauncher launcher = launch_capture_thread,
                             std::chrono::milliseconds no_data_limit = kNoDataLimit);
  CaptureController(const CaptureController&) = delete;
  CaptureController& operator=(const CaptureController&) = delete;

  // Starts a capture unless one runs. Completes once the new thread has reported, without blocking the
  // caller's executor meanwhile. `app` must outlive the capture thread (the app's handle lives as long as the
  // process).
  boost::asio::awaitable<Status> start(shell::AppHandle& app);

  // Signals the running capture to stop and returns at once. A start still waiting for its thread's report
  // counts as running: it stops its capture as soon as the report comes.
  Status stop();

  // Capture threads that have not ended yet (including one whose stream is still being released).
  std::size_t live_threads() const;
  // Waits until every capture thread has ended; false on timeout.
  bool wait_for_threads_to_end(std::chrono::milliseconds timeout) const;

  // Runs `fn` while holding the slot's lock; an exception escaping `fn` poisons the lock (diagnostics,
  // tests).
  void with_slot_locked(const std::function<void()>& fn);

 private:
  struct ThreadCount {
    mutable std::mutex mutex;
    mutable std::condition_variable cv;
    std::size_t live = 0;
  };

  struct Slot {
    std::optional<StopSender> sender;  // filled while a capture runs
    std::uint64_t capture = 0;         // which start's capture the sender belongs to
    std::uint64_t stops = 0;           // stop_mic_capture calls so far (a start compares before and after)
  };

  // Called by a capture thread whose stream ended by itself.
  void capture_ended(std::uint64_t capture, shell::AppHandle& app, std::string_view reason);

  std::shared_ptr<AudioHost> audio_;
  ThreadLauncher launcher_;
  std::chrono::milliseconds no_data_limit_;
  PoisonableMutex<Slot> slot_;
  std::atomic<std::uint64_t> next_capture_{0};
  std::shared_ptr<ThreadCount> threads_ = std::make_shared<ThreadCount>();
};

// The capture thread's work, from opening the device to releasing the stream (public for tests).
void run_capture(AudioHost& audio, shell::AppHandle& app, ReportSender report, StopReceiver stop,
                 CaptureWatch watch = {});

}  // namespace korvik::mic
