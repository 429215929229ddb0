// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>

// Ticks every 10 ms on the GUI thread and keeps the longest gap between two ticks: nested
// waits still run timers, so a gap far above the interval means the event loop was frozen.
class LoopWatch : public QObject
{
public:
    LoopWatch()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longestGapMs = std::max(m_longestGapMs, m_sinceTick.restart());
        });
        m_sinceTick.start();
        m_timer.start(10);
    }

    // Up to now, the time since the last tick counting as a gap too.
    qint64 longestGapMs() const { return std::max(m_longestGapMs, m_sinceTick.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestGapMs = 0;
};

// One line "FIGURE name value" on standard output, collected by scripts/reliability.
inline void printFigure(const char *name, qint64 value)
{
    std::printf("FIGURE %s %lld\n", name, static_cast<long long>(value));
    std::fflush(stdout);
}
