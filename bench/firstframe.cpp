// SPDX-License-Identifier: MIT
#include "firstframe.h"

#include "benchclock.h"

#include <QWidget>

// Tracks how deeply event deliveries nest in notify() and reports when the outermost one returns
// after a window's paint.
FirstFrameApplication::FirstFrameApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool FirstFrameApplication::notify(QObject *receiver, QEvent *event)
{
    if (event->type() == QEvent::Paint && receiver->isWidgetType()
        && static_cast<QWidget *>(receiver)->isWindow())
        m_painted = true;
    ++m_depth;
    const bool handled = QApplication::notify(receiver, event);
    --m_depth;
    // The paint may be nested inside another event, so m_painted waits for depth 0.
    if (m_depth == 0 && m_painted && !m_reported) {
        m_reported = true;
        bench::printResult("first_frame_ns", double(bench::monotonicNs()));
        quit();
    }
    return handled;
}
