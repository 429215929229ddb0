// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "service/songjson.h"

void MainWindow::loadPlaylist(const QString &)
{
}

void MainWindow::onSongListJson(QNetworkReply *)
{
}

QString MainWindow::formatTime(int ms)
{
    return playlistDurationText(ms);
}
