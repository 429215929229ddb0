// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "download/downloadfailure.h"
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
        qDebug() << "tags not written" << task.filePath;
}
} // namespace

void MainWindow::on_pushButton_clicked()
{
    downloadSelected(m_highQuality);
}

void MainWindow::lDownload_menu1()
{
    qDebug() << "ldownload";
    // Refused while a start function waits, the request leaves the running batch's quality be.
    if (m_downloadRun.resolving)
        return;
    m_highQuality = false;
    downloadSelected(false);
    ui->checkBox->setCheckState(Qt::Unchecked);
}

void MainWindow::hDownload_menu1()
{
    qDebug() << "hMiuscDownload";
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
    // A start function waiting for its answer reads the queue's entry it started.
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
        task.sourceIndex = source;
        task.album = record.album;
        task.artistNames = source.data(ArtistNamesRole).toStringList();
        task.artists = fileArtistsText(task.artistNames);
        task.highQuality = highQuality;
        task.playlist = m_listPlaylistFile;
        task.listRow = source.row();
        task.duration = record.duration;
        tasks.append(task);
        qDebug() << "Index : " << source.row();
    }
    const bool idle = m_downloadQueue.isEmpty();
    if (m_downloadQueue.append(tasks) == 0)
        return;
    // Asked for again, a failed song loses its mark.
    for (const DownloadTask &task : qAsConst(tasks))
        setDownloadFailure(task, QString());
    if (!idle) {
        ui->pushButton->setText(m_downloadQueue.counterText());
        return;
    }
    ui->label_errorTip->setToolTip(QString());
    lookAtDownloadFolder();
    startDownloadEntry();
}

void MainWindow::startDownloadEntry()
{
    // Songs already in the folder end at once, without a request.
    for (;;) {
        ui->pushButton->setText(m_downloadQueue.counterText());
        DownloadTask &task = m_downloadQueue.current();
        task.folder = m_downloadPath;
        const EntryTarget target = entryTarget(m_downloadQueue, m_downloadPath, m_savedSongs);
        m_downloadQueue.setCurrentFile(target.filePath);
        if (!target.saved)
            break;
        task.saved = true;
        setDownloadProgress(task, ProgressBarWidth);
        qDebug() << "already saved" << task.filePath;
        if (!m_downloadQueue.advance()) {
            endDownloadBatch();
            return;
        }
    }
    if (!m_downloadRun.manager)
        m_downloadRun.manager = new QNetworkAccessManager(this);
    if (m_downloadQueue.current().highQuality)
        startHqDownload();
    else
        startNormalDownload();
}

void MainWindow::startNormalDownload()
{
    const DownloadTask &task = m_downloadQueue.current();
    m_downloadRun.resolving = true;
    const WaitedReply head = waitForReply(m_downloadRun.manager->head(mediaRedirectRequest(task.mediaUrl.toString())));
    m_downloadRun.resolving = false;
    // Quitting cut the wait short, or the window's teardown took the reply: nothing is left to do.
    if (head.end() == WaitEnd::Abandoned)
        return;
    QNetworkReply *reply = head.reply();
    if (reply->error() != QNetworkReply::NoError) {
        failDownloadEntry(replyFailure(reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
        return;
    }
    const QString location = QString::fromUtf8(reply->rawHeader("Location"));
    if (location == notFoundPageAddress()) {
        failDownloadEntry(DownloadFailure::NoAudio);
        ui->label_errorTip->setText(QStringLiteral("获取下载链接失败！"));
        return;
    }
    startTransfer(location);
}

void MainWindow::startHqDownload()
{
    const DownloadTask &task = m_downloadQueue.current();
    qDebug() << "hMiusc: " << task.sourceIndex.row();
    m_downloadRun.resolving = true;
    const std::optional<QString> link = resolveHqLink(task.id);
    m_downloadRun.resolving = false;
    // Quitting cut the wait short: no failure to log, no transfer to start.
    if (!link)
        return;
    if (link->isEmpty()) {
        failDownloadEntry(DownloadFailure::NoLink);
        return;
    }
    startTransfer(*link);
}

void MainWindow::startTransfer(const QString &address)
{
    DownloadTask &task = m_downloadQueue.current();
    const QByteArray room = hostSettings().writeTags ? tagRoom(songTagsOf(task)) : QByteArray();
    task.tagRoomSize = room.size();
    if (!isWebAddress(address)) {
        failDownloadEntry(DownloadFailure::NoAudio);
        return;
    }
    if (!beginPartialFile(task.filePath, room)) {
        failDownloadEntry(writeFailure(task.folder));
        return;
    }
    qDebug() << "getHead " << address;
    m_reply = m_downloadRun.manager->get(plainRequest(address));
    // Unbounded, the HTTP client takes in whatever a fast server sends ahead of the writes.
    m_reply->setReadBufferSize(TransferBufferBytes);
    connect(m_reply, SIGNAL(readyRead()), this, SLOT(on_ReplyRead()));
    connect(m_reply, SIGNAL(downloadProgress(qint64,qint64)), this, SLOT(on_Pragress(qint64,qint64)));
    connect(m_reply, SIGNAL(finished()), this, SLOT(onDownloadFinished()));
}

void MainWindow::failDownloadEntry(DownloadFailure failure)
{
    DownloadTask &task = m_downloadQueue.current();
    markFailed(&task, failure);
    // The batch moves on from the event loop, after the start function has returned, as
    // after a transfer's finished(); unless that batch has ended meanwhile.
    const int ticket = m_downloadQueue.ticket();
    QMetaObject::invokeMethod(
        this,
        [this, ticket] {
            if (!m_downloadQueue.isEmpty() && ticket == m_downloadQueue.ticket())
                advanceDownload();
        },
        Qt::QueuedConnection);
}

void MainWindow::markFailed(DownloadTask *task, DownloadFailure failure)
{
    task->failed = true;
    appendFailureLog(task->folder, task->name);
    setDownloadProgress(*task, ProgressNone);
    setDownloadFailure(*task, failureReasonText(failure));
}

void MainWindow::on_ReplyRead()
{
    if (sender() != m_reply)
        return;
    DownloadTask &task = m_downloadQueue.current();
    // A chunk that cannot be stored fails the whole entry instead of leaving a hole.
    if (!appendToPartialFile(task.filePath, m_reply->readAll())) {
        task.writeFailure = writeFailure(task.folder);
        m_reply->abort();
    }
}

void MainWindow::on_Pragress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (sender() != m_reply)
        return;
    setDownloadProgress(m_downloadQueue.current(), progressWidth(bytesReceived, bytesTotal));
    qDebug() << wholeKib(bytesReceived);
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
    DownloadTask &task = m_downloadQueue.current();
    // The room kept for the tag ahead of the audio is no part of the body.
    const qint64 written = QFileInfo(partialFilePath(task.filePath)).size() - task.tagRoomSize;
    const TransferFacts facts = transferFacts(reply, written);
    DownloadFailure failure = task.writeFailure.value_or(DownloadFailure::NotWritable);
    if (!task.writeFailure && transferSucceeded(facts)) {
        tagPartialFile(task);
        if (completePartialFile(task.filePath)) {
            m_savedSongs.noteSaved(task.filePath, task.id);
            task.saved = true;
            setDownloadProgress(task, ProgressBarWidth);
            return;
        }
    } else if (!task.writeFailure) {
        failure = transferFailure(facts);
    }
    discardPartialFile(task.filePath);
    markFailed(&task, failure);
}

void MainWindow::cancelTransfer()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
    const DownloadTask &task = m_downloadQueue.current();
    discardPartialFile(task.filePath);
    setDownloadProgress(task, ProgressNone);
}

void MainWindow::advanceDownload()
{
    qDebug() << "download Complate" << m_downloadQueue.index();
    if (m_downloadQueue.advance()) {
        startDownloadEntry();
        return;
    }
    endDownloadBatch();
}

void MainWindow::endDownloadBatch()
{
    ui->pushButton->setText(QStringLiteral("下载"));
    reportEndedBatch();
}

void MainWindow::setDownloadProgress(const DownloadTask &task, const QVariant &width)
{
    // Only the list on screen: a replaced list's model may still wait for its deletion.
    QAbstractItemModel *shown = m_proxyModel->sourceModel();
    if (task.sourceIndex.isValid() && task.sourceIndex.model() == shown)
        shown->setData(task.sourceIndex, width, ProgressRole);
}
