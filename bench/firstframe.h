// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>

// An application that prints the monotonic time once the first frame of a top-level
// window is painted (the outermost event that carried the window's first paint has
// returned, so every child is painted and the frame flushed), then quits.
class FirstFrameApplication : public QApplication
{
public:
    FirstFrameApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    int m_depth = 0;
    bool m_painted = false;
    bool m_reported = false;
};
