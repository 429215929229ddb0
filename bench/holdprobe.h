// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// A 1 ms timer on the GUI thread: the largest gap between two of its ticks is the longest time
// the event loop was held by anything else. Start it right before a case and read it right
// after; the gap still open at the reading counts too.
class HoldProbe : public QObject
{
public:
    explicit HoldProbe(QObject *parent = nullptr);

    // Forgets what was seen so far and starts anew.
    void restart();
    double longestHoldMs() const;

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestNs = 0;
};
