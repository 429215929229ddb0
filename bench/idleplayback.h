// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class QMediaPlayer;

namespace bench {

// Waits until the player plays, lets it settle (--settle seconds), then measures the CPU
// time of the process over --seconds of playback and prints it with the time played, summed
// over the songs when it goes through a list.
void measureIdlePlayback(QMediaPlayer *player, const QStringList &arguments);

} // namespace bench
