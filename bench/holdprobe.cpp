// SPDX-License-Identifier: MIT
#include "holdprobe.h"

#include <algorithm>

// Each timeout folds the time since the previous one into a running maximum, which restart()
// clears.
HoldProbe::HoldProbe(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    // Even an idle loop, once ticking, reads about 1 ms rather than zero.
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_longestNs = std::max(m_longestNs, m_sinceTick.nsecsElapsed());
        m_sinceTick.restart();
    });
    restart();
}

void HoldProbe::restart()
{
    m_longestNs = 0;
    m_sinceTick.start();
    m_timer.start();
}

double HoldProbe::longestHoldMs() const
{
    // With 4 ms recorded and 9 ms since the last tick, this gives 9.0.
    return double(std::max(m_longestNs, m_sinceTick.nsecsElapsed())) / 1e6;
}
