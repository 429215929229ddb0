// SPDX-License-Identifier: MIT
// The rows the download folder's songs mark as saved.
#include "app/mainwindow.h"

#include "download/downloadmanager.h"
#include "download/progresswidth.h"
#include "songlist/itemdata.h"

#include <QSortFilterProxyModel>

void MainWindow::showSavedRows()
{
    m_downloads->lookAtFolder();
    QAbstractItemModel *shown = m_proxyModel->sourceModel();
    if (!shown)
        return;
    // Rows being downloaded, and failed ones, keep what they show.
    for (int row = 0; row < shown->rowCount(); ++row) {
        const QModelIndex index = shown->index(row, 0);
        const int progress = index.data(ProgressRole).toInt();
        if ((progress != ProgressNone && progress != ProgressBarWidth) || !index.data(FailureRole).toString().isEmpty())
            continue;
        const int saved = savedRowProgress(itemDataFromVariant(index.data(SongRole)), index.data(ArtistNamesRole).toStringList());
        shown->setData(index, saved, ProgressRole);
    }
}

int MainWindow::savedRowProgress(const ItemData &record, const QStringList &artistNames) const
{
    return m_downloads->holdsSavedSong(record.id, record.name, artistNames) ? ProgressBarWidth : ProgressNone;
}
