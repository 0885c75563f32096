#!/usr/bin/env bash
# Makes the lesson video the tutoring stand-in serves: about five seconds of colour bars (VP8) with a spoken
# Spanish line (Opus) in a WebM file, made here from nothing downloaded. Usage: make-video.sh <output.webm>
set -euo pipefail
out="$1"
mkdir -p "$(dirname "$out")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
espeak-ng -v es -s 150 -w "$tmp/voz.wav" "Si partimos una arepa en cuatro partes iguales, cada parte es un cuarto."
# 120 frames at 24 per second: the picture runs a little longer than the voice, so the clip ends on its own.
gst-launch-1.0 -q webmmux name=mux ! filesink location="$tmp/video.webm" \
  filesrc location="$tmp/voz.wav" ! wavparse ! audioconvert ! audioresample ! opusenc ! mux. \
  videotestsrc pattern=smpte num-buffers=120 ! video/x-raw,width=640,height=360,framerate=24/1 ! videoconvert \
  ! vp8enc deadline=1 ! mux.
mv "$tmp/video.webm" "$out"
