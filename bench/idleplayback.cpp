// SPDX-License-Identifier: MIT
#include "idleplayback.h"

#include "benchsupport.h"

#include <QMediaPlayer>

namespace bench {

void measureIdlePlayback(QMediaPlayer *player, const QStringList &arguments)
{
    const double seconds = argument(arguments, QStringLiteral("seconds"), QStringLiteral("60")).toDouble();
    const double settle = argument(arguments, QStringLiteral("settle"), QStringLiteral("3")).toDouble();
    const auto playing = [player] { return player->state() == QMediaPlayer::PlayingState && player->position() > 0; };
    if (!waitFor(playing, 20000, 20))
        fail(QStringLiteral("the song does not play"));
    runEventsFor(int(settle * 1000));

    const qint64 startPosition = player->position();
    const double startCpu = cpuSeconds();
    const qint64 startNs = monotonicNs();
    runEventsFor(int(seconds * 1000));
    const double cpu = cpuSeconds() - startCpu;
    const double wall = double(monotonicNs() - startNs) / 1e9;
    const double played = double(player->position() - startPosition) / 1000.0;

    if (player->state() != QMediaPlayer::PlayingState)
        fail(QStringLiteral("the song stopped before the measurement ended"));
    printResult("cpu_s", cpu);
    printResult("wall_s", wall);
    printResult("played_s", played);
}

} // namespace bench
