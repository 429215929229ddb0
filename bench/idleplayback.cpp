// SPDX-License-Identifier: MIT
#include "idleplayback.h"

#include "benchsupport.h"

#include <QMediaPlayer>

namespace bench {

// Waits for playback to move and settle before taking the starting CPU and clock readings, so
// startup stays out of the figures, then samples the position until the time is up.
void measureIdlePlayback(QMediaPlayer *player, const QStringList &arguments)
{
    const double seconds = argument(arguments, QStringLiteral("seconds"), QStringLiteral("60")).toDouble();
    const double settle = argument(arguments, QStringLiteral("settle"), QStringLiteral("3")).toDouble();
    // The state alone does not show that the song has advanced, hence the position check.
    const auto playing = [player] { return player->state() == QMediaPlayer::PlayingState && player->position() > 0; };
    if (!waitFor(playing, 20000, 20))
        fail(QStringLiteral("the song does not play"));
    runEventsFor(int(settle * 1000));

    // The position is read four times a second: each song of a list starts again from 0.
    constexpr int SampleMs = 250;
    qint64 lastPosition = player->position();
    qint64 playedMs = 0;
    const double startCpu = cpuSeconds();
    const qint64 startNs = monotonicNs();
    const qint64 endNs = startNs + qint64(seconds * 1e9);
    while (monotonicNs() < endNs) {
        runEventsFor(SampleMs);
        const qint64 position = player->position();
        // A drop means a new song began, so its position counts from 0: 179900 then 150 adds 150,
        // not a negative step.
        playedMs += position >= lastPosition ? position - lastPosition : position;
        lastPosition = position;
    }
    const double cpu = cpuSeconds() - startCpu;
    // The last sample can run past endNs, so the elapsed time is measured.
    const double wall = double(monotonicNs() - startNs) / 1e9;
    const double played = double(playedMs) / 1000.0;

    if (played <= 0)
        fail(QStringLiteral("nothing played while measured"));
    printResult("cpu_s", cpu);
    printResult("wall_s", wall);
    printResult("played_s", played);
}

} // namespace bench
