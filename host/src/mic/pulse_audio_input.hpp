#pragma once
// The libpulse backend of the audio-input seam (PulseAudio, or PipeWire's pulse server): the server's default
// source with its real sample spec, and a record stream on it with the default buffer attributes. Data
// handlers run on libpulse's threaded main loop. Every request to the server has a deadline, so a stalled or
// vanished server gives an error instead of a hang, and releasing a stream never waits for the server.
#include <chrono>
#include <memory>
#include <string>

#include "mic/audio_input.hpp"

namespace korvik::mic {

struct PulseOptions {
  // Longest wait for one answer of the server (connecting, asking for the default source, opening or starting
  // a stream).
  std::chrono::milliseconds request_timeout{5000};
  std::string client_name = "Korvik Desktop";
};

std::shared_ptr<AudioHost> make_pulse_audio_host(PulseOptions options = {});

}  // namespace korvik::mic
