#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes catalog/audio/hq/lossless.flac and lossless.m4a: one second of a test tone each, the
# high-quality audio of the reserved songs FlacSong and M4aSong. Needs gst-launch-1.0
# (gstreamer1.0-tools) with flacenc, voaacenc and mp4mux.
set -euo pipefail
out="$(dirname "$0")/../catalog/audio/hq"
tone() {
    echo "audiotestsrc num-buffers=43 samplesperbuffer=1024 freq=$1 ! audio/x-raw,rate=44100,channels=2 ! audioconvert"
}
gst-launch-1.0 -q $(tone 440) ! flacenc ! filesink location="$out/lossless.flac"
gst-launch-1.0 -q $(tone 523) ! voaacenc ! mp4mux ! filesink location="$out/lossless.m4a"
