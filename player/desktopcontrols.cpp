// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "player/mprisadaptors.h"

// Creates the window's MPRIS object and publishes it; connectMediaControls must run first, because
// publishMediaControls dereferences m_mpris.
void MainWindow::connectMediaControls()
{
    m_mpris = new MprisObject(this);
}

bool MainWindow::publishMediaControls(const QDBusConnection &bus)
{
    return m_mpris->publish(bus);
}
