// SPDX-License-Identifier: MIT
// The window's side of downloads: the requests from the button and the menu, and what the
// download manager tells, shown in the rows of the list on screen, the button and the line.
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "app/pacedcounter.h"
#include "app/statusline.h"
#include "download/downloadfiles.h"
#include "download/downloadmanager.h"
#include "download/progresswidth.h"
#include "service/trace.h"
#include "songlist/itemdata.h"
#include "songlist/songlistcontroller.h"
#include "songlist/songlistmodel.h"

#include <QCheckBox>
#include <QDebug>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

namespace {
constexpr int MarkSliceMs = 5;
// A selection of more songs than this is handed over from the next event: building its tasks
// and queueing them are two holds of the window, not one.
constexpr int RequestInlineSongs = 1000;

// Runs work from a zero timer of context's: posted calls run back to back in one go, a timer
// lets the window paint and take input first.
void atNextTimer(QObject *context, std::function<void()> work)
{
    auto *later = new QTimer(context);
    later->setSingleShot(true);
    QObject::connect(later, &QTimer::timeout, context, [later, work] {
        later->deleteLater();
        work();
    });
    later->start(0);
}
} // namespace

void MainWindow::on_pushButton_clicked()
{
    downloadSelected(m_highQuality);
}

void MainWindow::lDownload_menu1()
{
    qCDebug(quavelTrace) << "ldownload";
    downloadSelected(false);
    ui->checkBox->setCheckState(Qt::Unchecked);
}

void MainWindow::hDownload_menu1()
{
    qCDebug(quavelTrace) << "hMiuscDownload";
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
    connect(m_downloads, &DownloadManager::queuedChanged, this,
            [this](const QString &key, bool queued) { setRowData(key, queued, QueuedRole); });
    connect(m_downloads, &DownloadManager::failureChanged, this,
            [this](const QString &key, const QString &reason) { setRowData(key, reason, FailureRole); });
    // The count at most once a frame; the idle text at once, when the batch is over.
    auto *counter = new PacedCounter(DownloadManager::idleCounterText(), this);
    connect(m_downloads, &DownloadManager::counterChanged, counter, &PacedCounter::show);
    connect(counter, &PacedCounter::shown, ui->pushButton, &QPushButton::setText);
    // A new batch: the count of the last one's failures has had its day.
    connect(m_downloads, &DownloadManager::batchStarted, this,
            [this] { m_statusLine->withdrawTopic(LineTopic::DownloadFailures); });
    connect(m_downloads, &DownloadManager::lineChanged, this,
            [this](const QString &text) { m_statusLine->show(LineTopic::Download, text); });
    connect(m_downloads, &DownloadManager::lineWithdrawn, this,
            [this](const QString &text) { m_statusLine->withdraw(LineTopic::Download, text); });
    connect(m_downloads, &DownloadManager::failuresTold, this, [this](const QString &text, const QString &toolTip) {
        m_statusLine->show(LineTopic::DownloadFailures, text, toolTip);
    });
    // The folder's first look, and each change another program makes there, show in the rows.
    connect(m_downloads, &DownloadManager::savedSongsChanged, this, [this](const QStringList &songIds, bool everyRow) {
        if (everyRow)
            markSavedRows(++m_markPass, 0);
        else
            markSavedSongs(songIds);
    });
}

void MainWindow::downloadSelected(bool highQuality)
{
    const QModelIndexList selected = ui->listView->selectionModel()->selectedIndexes();
    const SongListModel *shown = m_songList->listModel();
    QVector<DownloadTask> tasks;
    tasks.reserve(selected.size());
    for (const QModelIndex &index : selected) {
        const QModelIndex source = m_proxyModel->mapToSource(index);
        Q_ASSERT(source.model() == shown);
        // The row's record itself, not its roles: their QVariant copies held the window 9 ms
        // for 10,000 songs.
        const ListedSong &song = shown->row(source.row()).song;
        DownloadTask task;
        // A row's media address is always the service's redirect of its id, which the task's
        // empty address stands for.
        task.id = song.record.id;
        task.name = song.record.name;
        task.album = song.record.album;
        task.artistNames = song.artistNames;
        task.artists = fileArtistsText(task.artistNames);
        task.albumFacts = song.albumFacts;
        task.highQuality = highQuality;
        task.playlist = m_songList->playlistFile();
        task.listRow = source.row();
        task.duration = song.record.duration;
        tasks.append(std::move(task));
        qCDebug(quavelTrace) << "Index : " << source.row();
    }
    if (tasks.size() <= RequestInlineSongs) {
        m_downloads->request(tasks);
        return;
    }
    atNextTimer(m_downloads, [this, tasks] { m_downloads->request(tasks); });
}

QMap<int, QVariant> MainWindow::rowStart(const ItemData &record, const QStringList &artistNames) const
{
    // A song the download folder holds shows as saved from the start; its download, wherever it
    // was asked from, shows over that.
    QMap<int, QVariant> roles{{ProgressRole, savedRowProgress(record, artistNames)}};
    const DownloadRowState *state = m_downloads->stateOf(record.id);
    if (!state)
        return roles;
    if (state->progress.isValid())
        roles.insert(ProgressRole, state->progress);
    if (state->queued)
        roles.insert(QueuedRole, true);
    if (state->attempt > 0)
        roles.insert(RetryRole, state->attempt);
    if (!state->failure.isEmpty())
        roles.insert(FailureRole, state->failure);
    return roles;
}

void MainWindow::setRowData(const QString &key, const QVariant &value, int role)
{
    SongListModel *shown = m_songList->listModel();
    for (const int row : m_songList->rowsOfSong(songIdOfKey(key))) {
        const QModelIndex index = shown->index(row, 0);
        // Unchanged, no repaint: most rows asked for never had a failure mark.
        if (role == FailureRole && index.data(FailureRole).toString() == value.toString())
            continue;
        shown->setData(index, value, role);
    }
}

void MainWindow::offerCancel()
{
    const QModelIndexList selected = ui->listView->selectionModel()->selectedIndexes();
    const bool held = std::any_of(selected.cbegin(), selected.cend(), [this](const QModelIndex &index) {
        return m_downloads->holds(itemDataFromVariant(index.data(SongRole)).id);
    });
    if (held)
        m_menu->addAction(m_actCancel);
    else
        m_menu->removeAction(m_actCancel);
}

void MainWindow::cancelSelected()
{
    QStringList ids;
    for (const QModelIndex &index : ui->listView->selectionModel()->selectedIndexes())
        ids.append(itemDataFromVariant(index.data(SongRole)).id);
    ids.removeDuplicates();
    for (const QString &id : qAsConst(ids))
        m_downloads->cancel(id);
}

void MainWindow::showSavedRows()
{
    m_downloads->lookAtFolder();
    // Not read yet, the look tells by savedSongsChanged when it lands.
    if (m_downloads->isFolderRead())
        markSavedRows(++m_markPass, 0);
}

void MainWindow::markSavedRows(int pass, int firstRow)
{
    SongListModel *shown = m_songList->listModel();
    if (!shown || pass != m_markPass)
        return;
    // A few thousand rows at a time, so that a full list never holds the window.
    QElapsedTimer slice;
    slice.start();
    int row = firstRow;
    for (; row < shown->rowCount() && !slice.hasExpired(MarkSliceMs); ++row)
        markSavedRow(shown->index(row, 0));
    if (row >= shown->rowCount())
        return;
    atNextTimer(this, [this, pass, row] { markSavedRows(pass, row); });
}

void MainWindow::markSavedSongs(const QStringList &songIds)
{
    SongListModel *shown = m_songList->listModel();
    if (!shown)
        return;
    for (const QString &id : songIds) {
        for (const int row : m_songList->rowsOfSong(id))
            markSavedRow(shown->index(row, 0));
    }
}

void MainWindow::markSavedRow(const QModelIndex &index)
{
    // Rows being downloaded, and failed ones, keep what they show.
    const int progress = index.data(ProgressRole).toInt();
    if ((progress != ProgressNone && progress != ProgressBarWidth) || !index.data(FailureRole).toString().isEmpty())
        return;
    const int saved = savedRowProgress(itemDataFromVariant(index.data(SongRole)), index.data(ArtistNamesRole).toStringList());
    if (saved != progress)
        m_songList->listModel()->setData(index, saved, ProgressRole);
}

int MainWindow::savedRowProgress(const ItemData &record, const QStringList &artistNames) const
{
    return m_downloads->holdsSavedSong(record.id, record.name, artistNames) ? ProgressBarWidth : ProgressNone;
}
