// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "app/trace.h"
#include "service/serviceaddress.h"
#include "songlist/songlistcontroller.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QListView>
#include <QMenu>
#include <QRect>

void MainWindow::contextMenuEvent(QContextMenuEvent *event)
{
    qCDebug(quavelTrace) << "show_contextmenu1";
    const QPoint inList = ui->listView->mapFromGlobal(event->globalPos());
    // The whole view counts, the empty part below the last row included.
    if (QRect(0, 0, ui->listView->width(), ui->listView->height()).contains(inList)) {
        offerCancel();
        m_menu->exec(event->globalPos());
    }
}

void MainWindow::openSource_menu3()
{
    const QModelIndex current = ui->listView->currentIndex();
    const QVector<ItemData> &songs = m_songList->songs();
    if (!current.isValid() || current.row() >= songs.size())
        return;
    QDesktopServices::openUrl(serviceUrl(songs.at(current.row()).pageUrl));
}
