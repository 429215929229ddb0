// SPDX-License-Identifier: MIT
// What the download folder holds: the saved-song index, the rows it marks, the failure marks,
// and what a batch leaves when it ends (the message, the playlist files).
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "app/trace.h"
#include "download/audioformat.h"
#include "download/downloadfailure.h"
#include "download/downloadfiles.h"
#include "download/playlistfile.h"
#include "download/songtags.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <algorithm>
#include <utility>

namespace {
QString queueKey(const DownloadTask &task)
{
    return task.id + (task.highQuality ? QStringLiteral("/HD") : QString());
}
} // namespace

void MainWindow::lookAtDownloadFolder()
{
    m_savedSongs.refresh(m_downloadPath, readSongIdentity);
}

void MainWindow::showSavedRows()
{
    lookAtDownloadFolder();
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
    if (m_savedSongs.holdsSong(m_downloadPath, record.id))
        return ProgressBarWidth;
    // Names are made only when a song saved without a tag may stand under one.
    if (m_savedSongs.hasUntaggedSongs(m_downloadPath)) {
        const QString artists = fileArtistsText(artistNames);
        for (const bool highQuality : {false, true}) {
            for (const QString &extension : songFileExtensions()) {
                if (m_savedSongs.isUntaggedSong(m_downloadPath + songFileName(artists, record.name, highQuality, extension)))
                    return ProgressBarWidth;
            }
        }
    }
    return ProgressNone;
}

void MainWindow::setDownloadFailure(const DownloadTask &task, const QString &reason)
{
    // Unchanged, no repaint: most rows asked for never had a mark.
    if (task.sourceIndex.data(FailureRole).toString() != reason)
        setRowData(task, reason, FailureRole);
}

void MainWindow::reportEndedBatch()
{
    const QVector<DownloadTask> &ended = m_downloadQueue.endedBatch();
    // A song asked for again after it failed counts by its last attempt.
    QHash<QString, const DownloadTask *> last;
    for (const DownloadTask &task : ended)
        last.insert(queueKey(task), &task);
    // Songs refused while it ran, for want of an id, failed with it.
    int failed = std::exchange(m_downloadRun.refused, 0);
    QStringList folders = std::exchange(m_downloadRun.refusedFolders, {});
    for (const DownloadTask *task : qAsConst(last)) {
        if (!task->failed)
            continue;
        ++failed;
        if (!folders.contains(task->folder))
            folders.append(task->folder);
    }
    const bool listed = writeBatchPlaylists(last.values().toVector());
    if (failed > 0) {
        ui->label_errorTip->setText(batchEndMessage(failed));
        ui->label_errorTip->setToolTip(batchEndToolTip(folders));
    } else if (!listed) {
        ui->label_errorTip->setText(QStringLiteral("保存歌单文件失败！"));
    }
}

bool MainWindow::writeBatchPlaylists(QVector<const DownloadTask *> tasks)
{
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const DownloadTask *a, const DownloadTask *b) { return a->listRow < b->listRow; });
    const QDir folder(QFileInfo(m_downloadPath).absoluteFilePath());
    QHash<QString, QVector<PlaylistFileEntry>> playlists;
    for (const DownloadTask *task : qAsConst(tasks)) {
        if (task->playlist.isEmpty())
            continue;
        QVector<PlaylistFileEntry> &entries = playlists[task->playlist];
        if (task->saved) {
            entries.append({durationSeconds(task->duration), task->artists, task->name,
                            folder.relativeFilePath(QFileInfo(task->filePath).absoluteFilePath())});
        }
    }
    bool written = true;
    for (auto playlist = playlists.cbegin(); playlist != playlists.cend(); ++playlist) {
        if (!writePlaylistFile(m_downloadPath, playlist.key(), playlist.value())) {
            qWarning() << "playlist file not written" << playlist.key();
            written = false;
        }
    }
    return written;
}
