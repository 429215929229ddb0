// SPDX-License-Identifier: MIT
#pragma once

class QMediaPlayer;

// Qt's GStreamer back end stops a player before it takes new media, and that stop pauses the
// pipeline on the GUI thread. Paused while a stream that broke off is being fetched again, the
// pipeline can wait for a stream lock that its own queue holds until the sink prerolls, which
// the pause keeps it from doing: the window froze for good, and a play or pause of a song still
// loading did the same. New media, play and pause wait until the song has loaded or failed.
constexpr int LoadingWaitLimitMs = 2000; // a stream that never loads holds them back no longer

enum class LoadingWait {
    Settled,  // the media has loaded or failed, or was not loading
    TimedOut, // still loading after the limit
    Quitting, // the application quits: start nothing
};

// Waits in a nested event loop while player's media is loading, at most limitMs. As with any
// nested wait, the caller refuses re-entry for its length.
LoadingWait waitWhileLoading(QMediaPlayer *player, int limitMs = LoadingWaitLimitMs);
