// SPDX-License-Identifier: MIT
#pragma once

// Qt's GStreamer back end stops a player before it takes new media, and that stop pauses the
// pipeline on the GUI thread. Paused while a stream that broke off is being fetched again, the
// pipeline can wait for a stream lock that its own queue holds until the sink prerolls, which
// the pause keeps it from doing: the window froze for good, and a play or pause of a song still
// loading did the same. New media, play and pause wait until the song has loaded or failed
// (PlaybackController: a continuation, not a nested loop).
constexpr int LoadingWaitLimitMs = 2000; // a stream that never loads holds them back no longer
