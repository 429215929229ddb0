// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

void MainWindow::loadPlaylist(const QString &)
{
}

void MainWindow::onSongListJson(QNetworkReply *)
{
}

QString MainWindow::formatTime(int)
{
    return QString();
}
