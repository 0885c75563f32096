#include "mic/pulse_audio_input.hpp"

#include <fmt/format.h>
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace korvik::mic {
namespace {

// ---- sample formats ----

// The server's format as one of ours. Formats the converter knows nothing about map to the nearest of the ten
// with the same width, so the capture reports them as unsupported by name; a stream is always opened in
// native byte order (the server converts).
SampleFormat from_pulse(pa_sample_format_t format) {
  switch (format) {
    case PA_SAMPLE_U8:
      return SampleFormat::U8;
    case PA_SAMPLE_ALAW:
    case PA_SAMPLE_ULAW:
    case PA_SAMPLE_S16LE:
    case PA_SAMPLE_S16BE:
      return SampleFormat::I16;
    case PA_SAMPLE_FLOAT32LE:
    case PA_SAMPLE_FLOAT32BE:
      return SampleFormat::F32;
    default:
      return SampleFormat::I32;  // S32, S24 and S24_32 in either byte order
  }
}

std::optional<pa_sample_format_t> to_pulse(SampleFormat format) {
  switch (format) {
    case SampleFormat::U8:
      return PA_SAMPLE_U8;
    case SampleFormat::I16:
      return PA_SAMPLE_S16NE;
    case SampleFormat::I32:
      return PA_SAMPLE_S32NE;
    case SampleFormat::F32:
      return PA_SAMPLE_FLOAT32NE;
    default:
      return std::nullopt;
  }
}

// ---- connection: threaded main loop + context ----

class Connection {
 public:
  static Result<std::shared_ptr<Connection>> open(const PulseOptions& options);
  ~Connection();

  pa_threaded_mainloop* loop() const { return loop_; }
  pa_context* context() const { return context_; }

  std::string last_error() const { return pa_strerror(pa_context_errno(context_)); }

  enum class Wait { Done, Failed, TimedOut };
  // With the loop locked: waits until `done()` holds, the connection fails or the request deadline passes.
  Wait wait(const std::function<bool()>& done);
  // The error text for a wait that did not end in Done.
  std::string wait_error(Wait outcome) const;

  class Lock {
   public:
    explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

 private:
  explicit Connection(std::chrono::milliseconds timeout) : timeout_(timeout) {}
  static void on_context_state(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<Connection*>(self)->loop_, 0);
  }

  std::chrono::milliseconds timeout_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool started_ = false;
};

Result<std::shared_ptr<Connection>> Connection::open(const PulseOptions& options) {
  std::shared_ptr<Connection> c(new Connection(options.request_timeout));
  c->loop_ = pa_threaded_mainloop_new();
  if (c->loop_ == nullptr) return fail("no se pudo crear el bucle de PulseAudio");
  c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), options.client_name.c_str());
  if (c->context_ == nullptr) return fail("no se pudo crear el contexto de PulseAudio");
  pa_context_set_state_callback(c->context_, &Connection::on_context_state, c.get());
  if (pa_threaded_mainloop_start(c->loop_) < 0) return fail("no se pudo arrancar el bucle de PulseAudio");
  c->started_ = true;

  Lock lock(c->loop_);
  if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return fail(c->last_error());
  auto outcome = c->wait([&] { return pa_context_get_state(c->context_) == PA_CONTEXT_READY; });
  if (outcome != Wait::Done) return fail(c->wait_error(outcome));
  return c;
}

Connection::~Connection() {
  if (context_ != nullptr) {
    if (started_) pa_threaded_mainloop_lock(loop_);
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    if (started_) pa_threaded_mainloop_unlock(loop_);
  }
  if (loop_ != nullptr) {
    if (started_) pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }
}

Connection::Wait Connection::wait(const std::function<bool()>& done) {
  struct Timer {
    pa_threaded_mainloop* loop = nullptr;
    bool fired = false;
  } timer;
  timer.loop = loop_;
  auto on_timer = [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
    auto* t = static_cast<Timer*>(data);
    t->fired = true;
    pa_threaded_mainloop_signal(t->loop, 0);
  };
  pa_usec_t deadline = pa_rtclock_now() + static_cast<pa_usec_t>(timeout_.count()) * PA_USEC_PER_MSEC;
  pa_time_event* event = pa_context_rttime_new(context_, deadline, on_timer, &timer);
  Wait outcome;
  while (true) {
    if (done()) {
      outcome = Wait::Done;
      break;
    }
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
      outcome = Wait::Failed;
      break;
    }
    if (timer.fired) {
      outcome = Wait::TimedOut;
      break;
    }
    pa_threaded_mainloop_wait(loop_);
  }
  if (event != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(event);
  return outcome;
}

std::string Connection::wait_error(Wait outcome) const {
  if (outcome == Wait::TimedOut) {
    return fmt::format("el servidor de audio no respondió en {} ms", timeout_.count());
  }
  return last_error();
}

// ---- source queries ----

struct SourceInfo {
  std::string name;
  std::string description;
  pa_sample_spec spec{};
  bool is_monitor = false;
};

// Runs one introspection request and waits for its answer; cancels it if the wait ends otherwise.
template <class Start>
Status run_request(Connection& c, bool& done, Start start) {
  pa_operation* op = start();
  if (op == nullptr) return fail(c.last_error());
  auto outcome = c.wait([&] { return done; });
  if (outcome != Connection::Wait::Done) pa_operation_cancel(op);
  pa_operation_unref(op);
  if (outcome != Connection::Wait::Done) return fail(c.wait_error(outcome));
  return {};
}

Result<std::string> default_source_name(Connection& c) {
  struct Query {
    pa_threaded_mainloop* loop = nullptr;
    bool done = false;
    std::string name;
  } q;
  q.loop = c.loop();
  auto on_info = [](pa_context*, const pa_server_info* info, void* data) {
    auto* q = static_cast<Query*>(data);
    if (info != nullptr && info->default_source_name != nullptr) q->name = info->default_source_name;
    q->done = true;
    pa_threaded_mainloop_signal(q->loop, 0);
  };
  Connection::Lock lock(c.loop());
  auto ran = run_request(c, q.done, [&] { return pa_context_get_server_info(c.context(), on_info, &q); });
  if (!ran) return fail(ran.error());
  if (q.name.empty()) return fail("el servidor de audio no tiene fuente de entrada predeterminada");
  return q.name;
}

Result<SourceInfo> source_info(Connection& c, const std::string& name) {
  struct Query {
    pa_threaded_mainloop* loop = nullptr;
    bool done = false;
    bool failed = false;
    std::optional<SourceInfo> info;
  } q;
  q.loop = c.loop();
  auto on_info = [](pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* q = static_cast<Query*>(data);
    if (eol < 0) q->failed = true;
    if (info != nullptr && eol == 0) {
      q->info = SourceInfo{info->name != nullptr ? info->name : "",
                           info->description != nullptr ? info->description : "", info->sample_spec,
                           info->monitor_of_sink != PA_INVALID_INDEX};
      return;
    }
    q->done = true;
    pa_threaded_mainloop_signal(q->loop, 0);
  };
  Connection::Lock lock(c.loop());
  auto ran = run_request(
      c, q.done, [&] { return pa_context_get_source_info_by_name(c.context(), name.c_str(), on_info, &q); });
  if (!ran) return fail(ran.error());
  if (q.failed || !q.info) return fail(c.last_error());
  return *q.info;
}

// ---- stream ----

class PulseStream final : public InputStream {
 public:
  PulseStream(std::shared_ptr<Connection> connection, DataHandler on_data, ErrorHandler on_error,
              std::size_t sample_size, std::size_t frame_size)
      : connection_(std::move(connection)),
        on_data_(std::move(on_data)),
        on_error_(std::move(on_error)),
        sample_size_(sample_size),
        frame_size_(frame_size) {}

  ~PulseStream() override { release(); }

  Status open(const pa_sample_spec& spec, const std::string& source) {
    Connection& c = *connection_;
    Connection::Lock lock(c.loop());
    pa_channel_map map;
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    stream_ = pa_stream_new(c.context(), "Micrófono", &spec, &map);
    if (stream_ == nullptr) return fail(c.last_error());
    pa_stream_set_state_callback(stream_, &PulseStream::on_state, this);
    pa_stream_set_read_callback(stream_, &PulseStream::on_read, this);
    pa_stream_set_overflow_callback(stream_, &PulseStream::on_overflow, this);
    // Default buffer attributes; corked until play(). The stream stays on this source: if the source goes
    // away the stream fails instead of moving to another one (which could be a speaker's monitor).
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, source.c_str(), nullptr, flags) < 0) return fail(c.last_error());
    auto outcome = c.wait([&] {
      auto state = pa_stream_get_state(stream_);
      return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (outcome != Connection::Wait::Done) return fail(c.wait_error(outcome));
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return fail(c.last_error());
    ready_ = true;
    return {};
  }

  Status play() override {
    Connection& c = *connection_;
    Connection::Lock lock(c.loop());
    struct Uncork {
      pa_threaded_mainloop* loop = nullptr;
      bool done = false;
      bool ok = false;
    } u;
    u.loop = c.loop();
    auto on_done = [](pa_stream*, int success, void* data) {
      auto* u = static_cast<Uncork*>(data);
      u->ok = success != 0;
      u->done = true;
      pa_threaded_mainloop_signal(u->loop, 0);
    };
    auto ran = run_request(c, u.done, [&] { return pa_stream_cork(stream_, 0, on_done, &u); });
    if (!ran) return ran;
    if (!u.ok) return fail(c.last_error());
    return {};
  }

  bool ended() const override { return ended_.load(); }

 private:
  // Detaches every callback and disconnects under the loop's lock, so no handler runs once this returns.
  // Disconnecting sends one request and does not wait for an answer.
  void release() {
    if (stream_ == nullptr) return;
    Connection::Lock lock(connection_->loop());
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_overflow_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }

  static void on_state(pa_stream* s, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    const auto state = pa_stream_get_state(s);
    if (self->ready_ && !PA_STREAM_IS_GOOD(state)) self->ended_.store(true);  // source or server gone
    if (self->ready_ && state == PA_STREAM_FAILED) {
      self->on_error_(pa_strerror(pa_context_errno(pa_stream_get_context(s))));
    }
    pa_threaded_mainloop_signal(self->connection_->loop(), 0);
  }

  static void on_overflow(pa_stream*, void* data) {
    static_cast<PulseStream*>(data)->on_error_("desbordamiento del búfer de captura: se perdieron muestras");
  }

  static void on_read(pa_stream* s, std::size_t, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    while (pa_stream_readable_size(s) > 0) {
      const void* bytes = nullptr;
      std::size_t length = 0;
      if (pa_stream_peek(s, &bytes, &length) < 0) {
        self->on_error_(pa_strerror(pa_context_errno(pa_stream_get_context(s))));
        return;
      }
      if (length == 0) return;
      if (bytes != nullptr) self->deliver(static_cast<const unsigned char*>(bytes), length);
      pa_stream_drop(s);  // a hole (no data) is dropped as well
    }
  }

  // Hands whole frames to the handler. A fragment that splits a frame, or sits at an odd address, goes
  // through a staging buffer that keeps the partial frame for the next fragment.
  void deliver(const unsigned char* bytes, std::size_t length) {
    bool aligned = reinterpret_cast<std::uintptr_t>(bytes) % sample_size_ == 0;
    if (pending_.empty() && aligned && length % frame_size_ == 0) {
      on_data_(bytes, length / sample_size_);
      return;
    }
    pending_.insert(pending_.end(), bytes, bytes + length);
    std::size_t whole = pending_.size() - pending_.size() % frame_size_;
    if (whole == 0) return;
    staging_.resize((whole + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    std::memcpy(staging_.data(), pending_.data(), whole);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
    on_data_(staging_.data(), whole / sample_size_);
  }

  std::shared_ptr<Connection> connection_;
  DataHandler on_data_;
  ErrorHandler on_error_;
  std::atomic<bool> ended_{false};
  std::size_t sample_size_;
  std::size_t frame_size_;
  pa_stream* stream_ = nullptr;
  bool ready_ = false;
  std::vector<unsigned char> pending_;
  std::vector<std::max_align_t> staging_;
};

// ---- device and host ----

class PulseDevice final : public InputDevice {
 public:
  PulseDevice(std::shared_ptr<Connection> connection, std::string source)
      : connection_(std::move(connection)), source_(std::move(source)) {}

  Result<std::string> name() override {
    auto info = source_info(*connection_, source_);
    if (!info) return fail(info.error());
    return info->description.empty() ? info->name : info->description;
  }

  Result<InputConfig> default_config() override {
    auto info = source_info(*connection_, source_);
    if (!info) return fail(info.error());
    return InputConfig{from_pulse(info->spec.format), info->spec.rate, info->spec.channels};
  }

  Result<std::unique_ptr<InputStream>> build_input_stream(const InputConfig& config, DataHandler on_data,
                                                          ErrorHandler on_error) override {
    auto format = to_pulse(config.format);
    if (!format) return fail(fmt::format("PulseAudio no ofrece el formato {}", short_name(config.format)));
    pa_sample_spec spec{*format, config.sample_rate, static_cast<std::uint8_t>(config.channels)};
    if (config.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec)) {
      return fail("especificación de muestras no válida para PulseAudio");
    }
    std::size_t sample_size = pa_sample_size(&spec);
    auto stream = std::make_unique<PulseStream>(connection_, std::move(on_data), std::move(on_error),
                                                sample_size, sample_size * config.channels);
    if (auto opened = stream->open(spec, source_); !opened) return fail(opened.error());
    return std::unique_ptr<InputStream>(std::move(stream));
  }

 private:
  std::shared_ptr<Connection> connection_;
  std::string source_;
};

class PulseAudioHost final : public AudioHost {
 public:
  explicit PulseAudioHost(PulseOptions options) : options_(std::move(options)) {}

  Result<std::unique_ptr<InputDevice>> default_input_device() override {
    auto connection = Connection::open(options_);
    if (!connection) return fail(connection.error());
    auto source = default_source_name(**connection);
    if (!source) return fail(source.error());
    // With no microphone at all the server falls back to a speaker's monitor; capturing that would send the
    // app's own playback back as the child's voice, so it does not count as an input device.
    auto info = source_info(**connection, *source);
    if (!info) return fail(info.error());
    if (info->is_monitor)
      return fail("la fuente predeterminada es el monitor de una salida, no un micrófono");
    return std::unique_ptr<InputDevice>(std::make_unique<PulseDevice>(std::move(*connection), *source));
  }

 private:
  PulseOptions options_;
};

}  // namespace

std::shared_ptr<AudioHost> make_pulse_audio_host(PulseOptions options) {
  return std::make_shared<PulseAudioHost>(std::move(options));
}

}  // namespace korvik::mic
