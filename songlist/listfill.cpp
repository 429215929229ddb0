// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "app/trace.h"
#include "service/serviceaddress.h"

#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

void MainWindow::updateSourceCounts()
{
    ui->allBtn->setText(QStringLiteral("所有来源 %1").arg(m_countAll));
    ui->redBtn->setText(QStringLiteral("网易云 %1").arg(m_countNetease));
    ui->blueBtn->setText(QStringLiteral("酷狗  %1").arg(m_countKugou));
    ui->yellowBtn->setText(QStringLiteral("QQ音乐 %1").arg(m_countQQ));
}

void MainWindow::beginSongListFill()
{
    m_songs.clear();
    m_listPlaylistFile.clear();
    m_countAll = m_countNetease = m_countKugou = m_countQQ = 0;
    m_songRows.clear();
    // The list on screen keeps its own model until showSongList() publishes this one.
    m_model = new QStandardItemModel;
}

void MainWindow::addSongRow(ItemData record, const QStringList &artistNames)
{
    auto *item = new QStandardItem;
    record.pageUrl = songPageAddress(record.id);
    record.mediaUrl = mediaRedirectAddress(record.id);
    qCDebug(quavelTrace) << record.mediaUrl;
    m_songs.append(record);
    ++m_countNetease;
    item->setData(0, SourceRole);
    item->setData(QVariant::fromValue(record), SongRole);
    // A song the download folder holds shows as saved from the start.
    item->setData(savedRowProgress(record, artistNames), ProgressRole);
    item->setData(artistNames, ArtistNamesRole);
    takeDownloadState(item, record.id);
    m_model->appendRow(item);
}

void MainWindow::showSongList()
{
    QAbstractItemModel *previous = m_proxyModel->sourceModel();
    m_proxyModel->setSourceModel(m_model);
    // Downloads hold persistent indexes, which go invalid with the old model: nothing
    // can write into it afterwards, so it is released as soon as control is back.
    if (previous && previous != m_model)
        previous->deleteLater();
    updateSourceCounts();
}
