// SPDX-License-Identifier: MIT
#include "service/durationtext.h"

// Drops leftover milliseconds instead of rounding, so 59999 ms reads "00:59"; minutes wrap at 60
// because hours are put in front separately: 3661000 ms gives "1:01:01".
QString durationText(qint64 ms)
{
    if (ms < 0)
        return QString();
    const qint64 seconds = ms / 1000;
    const QString minutesSeconds = QStringLiteral("%1:%2")
                                       .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (seconds < 3600)
        return minutesSeconds;
    return QString::number(seconds / 3600) + QLatin1Char(':') + minutesSeconds;
}
