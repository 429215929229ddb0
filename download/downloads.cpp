// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "app/trace.h"
#include "download/downloadfiles.h"
#include "download/hqlink.h"
#include "download/progresswidth.h"
#include "download/songtags.h"
#include "download/transferverdict.h"
#include "service/hostsettings.h"
#include "service/replywait.h"
#include "service/serviceaddress.h"
#include "service/webaddress.h"

#include <QCheckBox>
#include <QDebug>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSortFilterProxyModel>

#include <utility>

namespace {
// Measured against a server that sends a whole song in one write: 512 KiB keeps the transfer
// at curl's speed with about 3 MiB above idle; 64 KiB already costs speed, 4 MiB memory.
constexpr qint64 TransferBufferBytes = 512 * 1024;

SongTags songTagsOf(const DownloadTask &task)
{
    return {task.name, task.artistNames, task.album, task.id};
}

// A song whose tag cannot be written is saved all the same, as it came.
void tagPartialFile(const DownloadTask &task)
{
    if (task.tagRoomSize == 0)
        return;
    if (writeSongTags(partialFilePath(task.filePath), songTagsOf(task)) == TagOutcome::NotWritten)
        qWarning() << "tags not written" << task.filePath;
}
} // namespace

void MainWindow::on_pushButton_clicked()
{
    downloadSelected(m_highQuality);
}

void MainWindow::lDownload_menu1()
{
    qCDebug(quavelTrace) << "ldownload";
    // Refused while a start function waits, the request leaves the running batch's quality be.
    if (m_downloadRun.resolving)
        return;
    m_highQuality = false;
    downloadSelected(false);
    ui->checkBox->setCheckState(Qt::Unchecked);
}

void MainWindow::hDownload_menu1()
{
    qCDebug(quavelTrace) << "hMiuscDownload";
    if (m_downloadRun.resolving)
        return;
    m_highQuality = true;
    downloadSelected(true);
    ui->checkBox->setCheckState(Qt::Checked);
}

void MainWindow::on_checkBox_stateChanged(int)
{
    m_highQuality = ui->checkBox->isChecked();
}

void MainWindow::downloadSelected(bool highQuality)
{
    // Rebuilding the queue under a waiting start function would hand its answer to another entry.
    if (m_downloadRun.resolving)
        return;
    QVector<DownloadTask> tasks;
    const QModelIndexList selected = ui->listView->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : selected) {
        const QModelIndex source = m_proxyModel->mapToSource(index);
        const ItemData record = itemDataFromVariant(source.data(SongRole));
        DownloadTask task;
        task.id = record.id;
        task.mediaUrl = serviceUrl(record.mediaUrl);
        task.name = record.name;
        task.artists = record.artists;
        task.sourceIndex = source;
        task.album = record.album;
        task.artistNames = source.data(ArtistNamesRole).toStringList();
        tasks.append(task);
        qCDebug(quavelTrace) << "Index : " << source.row();
    }
    // An empty selection leaves a running batch alone: its transfer still reads the queue.
    if (tasks.isEmpty())
        return;
    cancelTransfer();
    m_downloadQueue = tasks;
    m_downloadIndex = 0;
    ++m_downloadRun.batch;
    if (highQuality)
        startHqDownload();
    else
        startNormalDownload();
}

const DownloadTask &MainWindow::openDownloadEntry(bool highQuality)
{
    ui->pushButton->setText(QStringLiteral("%1/%2").arg(m_downloadIndex).arg(m_downloadQueue.size()));
    if (!m_downloadRun.manager)
        m_downloadRun.manager = new QNetworkAccessManager(this);
    DownloadTask &task = m_downloadQueue[m_downloadIndex];
    task.folder = m_downloadPath;
    task.filePath = batchEntryFilePath(m_downloadQueue, m_downloadIndex, m_downloadPath, highQuality, m_downloadRun.savedFiles);
    return task;
}

void MainWindow::startNormalDownload()
{
    const DownloadTask &task = openDownloadEntry(false);
    m_downloadRun.resolving = true;
    const WaitedReply head = waitForReply(m_downloadRun.manager->head(mediaRedirectRequest(task.mediaUrl.toString())));
    m_downloadRun.resolving = false;
    // Quitting cut the wait short, or the window's teardown took the reply: nothing is left to do.
    if (head.end() == WaitEnd::Abandoned)
        return;
    if (head.reply()->error() != QNetworkReply::NoError) {
        failDownloadEntry();
        return;
    }
    const QString location = QString::fromUtf8(head.reply()->rawHeader("Location"));
    if (location == notFoundPageAddress()) {
        failDownloadEntry();
        ui->label_errorTip->setText(QStringLiteral("获取下载链接失败！"));
        return;
    }
    startTransfer(location);
}

void MainWindow::startHqDownload()
{
    const DownloadTask &task = openDownloadEntry(true);
    qCDebug(quavelTrace) << "hMiusc: " << task.sourceIndex.row();
    m_downloadRun.resolving = true;
    const std::optional<QString> link = resolveHqLink(task.id);
    m_downloadRun.resolving = false;
    // Quitting cut the wait short: no failure to log, no transfer to start.
    if (!link)
        return;
    startTransfer(*link);
}

void MainWindow::startTransfer(const QString &address)
{
    DownloadTask &task = m_downloadQueue[m_downloadIndex];
    const QByteArray room = hostSettings().writeTags ? tagRoom(songTagsOf(task)) : QByteArray();
    task.tagRoomSize = room.size();
    if (!isWebAddress(address) || !beginPartialFile(task.filePath, room)) {
        failDownloadEntry();
        return;
    }
    qCDebug(quavelTrace) << "getHead " << address;
    m_reply = m_downloadRun.manager->get(plainRequest(address));
    // Unbounded, the HTTP client takes in whatever a fast server sends ahead of the writes.
    m_reply->setReadBufferSize(TransferBufferBytes);
    connect(m_reply, SIGNAL(readyRead()), this, SLOT(on_ReplyRead()));
    connect(m_reply, SIGNAL(downloadProgress(qint64,qint64)), this, SLOT(on_Pragress(qint64,qint64)));
    connect(m_reply, SIGNAL(finished()), this, SLOT(onDownloadFinished()));
}

void MainWindow::failDownloadEntry()
{
    const DownloadTask &task = m_downloadQueue.at(m_downloadIndex);
    appendFailureLog(task.folder, task.name);
    // The batch moves on from the event loop, after the start function has returned, as
    // after a transfer's finished(); unless a new batch has replaced this one meanwhile.
    const int batch = m_downloadRun.batch;
    QMetaObject::invokeMethod(
        this,
        [this, batch] {
            if (batch == m_downloadRun.batch)
                advanceDownload();
        },
        Qt::QueuedConnection);
}

void MainWindow::on_ReplyRead()
{
    if (sender() != m_reply)
        return;
    // A chunk that cannot be stored fails the whole entry instead of leaving a hole.
    if (!appendToPartialFile(m_downloadQueue.at(m_downloadIndex).filePath, m_reply->readAll()))
        m_reply->abort();
}

void MainWindow::on_Pragress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (sender() != m_reply)
        return;
    setDownloadProgress(m_downloadQueue.at(m_downloadIndex), progressWidth(bytesReceived, bytesTotal));
    qCDebug(quavelTrace) << wholeKib(bytesReceived);
}

void MainWindow::onDownloadFinished()
{
    QNetworkReply *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    finishTransfer(reply);
    advanceDownload();
}

void MainWindow::finishTransfer(QNetworkReply *reply)
{
    const DownloadTask &task = m_downloadQueue.at(m_downloadIndex);
    // The room kept for the tag ahead of the audio is no part of the body.
    const qint64 written = QFileInfo(partialFilePath(task.filePath)).size() - task.tagRoomSize;
    if (transferSucceeded(transferFacts(reply, written))) {
        tagPartialFile(task);
        if (completePartialFile(task.filePath)) {
            m_downloadRun.savedFiles.insert(savedFileKey(task.filePath), task.id);
            setDownloadProgress(task, ProgressBarWidth);
            return;
        }
    }
    discardPartialFile(task.filePath);
    appendFailureLog(task.folder, task.name);
    setDownloadProgress(task, ProgressNone);
}

void MainWindow::cancelTransfer()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
    const DownloadTask &task = m_downloadQueue.at(m_downloadIndex);
    discardPartialFile(task.filePath);
    setDownloadProgress(task, ProgressNone);
}

void MainWindow::advanceDownload()
{
    qCDebug(quavelTrace) << "download Complate" << m_downloadIndex;
    ++m_downloadIndex;
    if (m_downloadIndex < m_downloadQueue.size()) {
        if (m_highQuality)
            startHqDownload();
        else
            startNormalDownload();
        return;
    }
    ui->pushButton->setText(QStringLiteral("下载"));
    m_downloadIndex = 0;
}

void MainWindow::setDownloadProgress(const DownloadTask &task, const QVariant &width)
{
    // Only the list on screen: a replaced list's model may still wait for its deletion.
    QAbstractItemModel *shown = m_proxyModel->sourceModel();
    if (task.sourceIndex.isValid() && task.sourceIndex.model() == shown)
        shown->setData(task.sourceIndex, width, ProgressRole);
}
