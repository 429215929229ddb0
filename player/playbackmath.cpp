// SPDX-License-Identifier: MIT
#include "player/playbackmath.h"

#include <QCoreApplication>

std::optional<quint32> playedPercent(quint32 positionMs, quint32 durationMs)
{
    const quint32 durationSeconds = durationMs / 1000;
    if (durationSeconds == 0)
        return std::nullopt;
    return (positionMs / 1000) * 100 / durationSeconds;
}

qint64 seekTargetMs(qint64 durationMs, int sliderValue)
{
    const quint32 seconds = quint32(durationMs / 1000);
    // The fraction is rounded to float, the product is not: slider 29 on 100 s lands on 28 s.
    const float fraction = float(static_cast<long double>(sliderValue) / 100);
    const auto targetSeconds = qint64(static_cast<long double>(seconds) * fraction);
    return targetSeconds * 1000;
}

QString playButtonName(bool playing)
{
    return playing ? QCoreApplication::translate("MainWindow", "暂停")
                   : QCoreApplication::translate("MainWindow", "播放");
}
