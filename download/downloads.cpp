// SPDX-License-Identifier: MIT
// The window's side of downloads: the requests from the button and the menu, and what the
// download manager tells, shown in the rows of the list on screen, the button and the line.
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "app/trace.h"
#include "download/downloadfiles.h"
#include "download/downloadmanager.h"
#include "service/serviceaddress.h"
#include "songlist/itemdata.h"
#include "songlist/songlistcontroller.h"

#include <QCheckBox>
#include <QDebug>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSortFilterProxyModel>

#include <algorithm>

void MainWindow::on_pushButton_clicked()
{
    downloadSelected(m_highQuality);
}

void MainWindow::lDownload_menu1()
{
    qCDebug(quavelTrace) << "ldownload";
    m_highQuality = false;
    downloadSelected(false);
    ui->checkBox->setCheckState(Qt::Unchecked);
}

void MainWindow::hDownload_menu1()
{
    qCDebug(quavelTrace) << "hMiuscDownload";
    m_highQuality = true;
    downloadSelected(true);
    ui->checkBox->setCheckState(Qt::Checked);
}

void MainWindow::on_checkBox_stateChanged(int)
{
    m_highQuality = ui->checkBox->isChecked();
}

void MainWindow::connectDownloads()
{
    connect(m_downloads, &DownloadManager::progressChanged, this,
            [this](const QString &key, const QVariant &width) { setRowData(key, width, ProgressRole); });
    connect(m_downloads, &DownloadManager::retryChanged, this,
            [this](const QString &key, int attempt) { setRowData(key, attempt, RetryRole); });
    connect(m_downloads, &DownloadManager::failureChanged, this,
            [this](const QString &key, const QString &reason) { setRowData(key, reason, FailureRole); });
    connect(m_downloads, &DownloadManager::counterChanged, ui->pushButton, &QPushButton::setText);
    connect(m_downloads, &DownloadManager::batchStarted, this, [this] {
        // The line told the last batch's failures (its tool tip says where): a new batch clears it.
        if (!ui->label_errorTip->toolTip().isEmpty()) {
            ui->label_errorTip->clear();
            ui->label_errorTip->setToolTip(QString());
        }
    });
    connect(m_downloads, &DownloadManager::lineChanged, ui->label_errorTip, &QLabel::setText);
    connect(m_downloads, &DownloadManager::failuresTold, this, [this](const QString &text, const QString &toolTip) {
        ui->label_errorTip->setText(text);
        ui->label_errorTip->setToolTip(toolTip);
    });
}

void MainWindow::downloadSelected(bool highQuality)
{
    QVector<DownloadTask> tasks;
    const QModelIndexList selected = ui->listView->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : selected) {
        const QModelIndex source = m_proxyModel->mapToSource(index);
        const ItemData record = itemDataFromVariant(source.data(SongRole));
        DownloadTask task;
        task.id = record.id;
        task.mediaUrl = serviceUrl(record.mediaUrl);
        task.name = record.name;
        task.album = record.album;
        task.artistNames = source.data(ArtistNamesRole).toStringList();
        task.artists = fileArtistsText(task.artistNames);
        task.highQuality = highQuality;
        task.playlist = m_songList->playlistFile();
        task.listRow = source.row();
        task.duration = record.duration;
        tasks.append(task);
        rememberDownloadRow(downloadKey(task.id, highQuality), source);
        qCDebug(quavelTrace) << "Index : " << source.row();
    }
    m_downloads->request(tasks);
}

void MainWindow::rememberDownloadRow(const QString &key, const QPersistentModelIndex &row)
{
    QVector<QPersistentModelIndex> &rows = m_downloadRows[key];
    // Rows of a replaced list are gone for good.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const QPersistentModelIndex &index) { return !index.isValid(); }),
               rows.end());
    if (!rows.contains(row))
        rows.append(row);
}

void MainWindow::setRowData(const QString &key, const QVariant &value, int role)
{
    // Only the list on screen: a replaced list's model may still wait for its deletion.
    QAbstractItemModel *shown = m_proxyModel->sourceModel();
    for (const QPersistentModelIndex &row : m_downloadRows.value(key)) {
        if (!row.isValid() || row.model() != shown)
            continue;
        // Unchanged, no repaint: most rows asked for never had a failure mark.
        if (role == FailureRole && row.data(FailureRole).toString() == value.toString())
            continue;
        shown->setData(row, value, role);
    }
}
