// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class QMediaPlayer;

namespace bench {

// Waits until the player plays, lets it settle (--settle seconds), then measures the CPU
// time of the process over --seconds of playback and prints it with the position advanced.
void measureIdlePlayback(QMediaPlayer *player, const QStringList &arguments);

} // namespace bench
