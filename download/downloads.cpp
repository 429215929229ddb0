// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "app/trace.h"
#include "download/attemptplan.h"
#include "download/audioformat.h"
#include "download/downloadfailure.h"
#include "download/downloadfiles.h"
#include "download/hqlink.h"
#include "download/progresswidth.h"
#include "download/songtags.h"
#include "download/transferverdict.h"
#include "service/hostsettings.h"
#include "service/mediaredirect.h"
#include "service/replywait.h"
#include "service/serviceaddress.h"
#include "service/songjson.h"
#include "service/webaddress.h"
#include "service/wholebody.h"
#include "songlist/itemdata.h"

#include <QCheckBox>
#include <QDebug>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <utility>

namespace {
// Measured against a server that sends a whole song in one write: 512 KiB keeps the transfer
// at curl's speed with about 3 MiB above idle; 64 KiB already costs speed, 4 MiB memory.
constexpr qint64 TransferBufferBytes = 512 * 1024;

SongTags songTagsOf(const DownloadTask &task)
{
    return {task.name, task.artistNames, task.album, task.id, task.highQuality};
}

SongIdentity identityOf(const DownloadTask &task)
{
    return {task.id, songQuality(task.highQuality)};
}

// What the partial file of the entry is of, before it holds any of the audio.
bool notePartialState(const DownloadTask &task)
{
    return writePartialState(task.filePath,
                             {task.id, task.highQuality, task.tagRoom.size(), task.validator, task.audioTotal});
}

// Continues what an earlier run left of the song, as that run's answer described it.
void takeHeldPartial(DownloadTask &task, const HeldPartial &held)
{
    task.heldAudio = qMax<qint64>(0, held.audio);
    task.validator = task.heldAudio > 0 ? held.validator : QByteArray();
    task.audioTotal = task.heldAudio > 0 ? held.audioTotal : -1;
    if (task.heldAudio > 0 && held.roomless)
        task.tagRoom.clear();
}

// FLAC and MP4 carry tags of their own kind, written over the whole finished file by TagLib.
TagOutcome writeLosslessTags(const DownloadTask &task)
{
    const QString path = partialFilePath(task.filePath);
    return task.extension == QLatin1String(".flac") ? writeFlacTags(path, songTagsOf(task))
                                                   : writeM4aTags(path, songTagsOf(task));
}

// Audio that takes no ID3 tag gives up its room while the partial file holds nothing else, and
// its state says so, so that a later run continues it from the first byte.
bool giveUpTagRoom(DownloadTask &task)
{
    task.tagRoom.clear();
    return cutPartialFile(task.filePath, 0) && notePartialState(task);
}

// The file takes the extension of what was served, found from its first bytes; a FLAC or MP4
// file gives up the room for an ID3 tag while it holds nothing else. The name is chosen again by
// the collision and length rules for that extension, and the partial file, which holds at most
// the room, moves to it. False when the file could not be changed.
bool settleAudioFile(DownloadTask &task, const QString &extension, const QString &target)
{
    task.extension = extension;
    if (isFlacOrM4a(task.extension) && !task.tagRoom.isEmpty() && !giveUpTagRoom(task))
        return false;
    if (target == task.filePath)
        return true;
    if (!movePartialFile(task.filePath, target))
        return false;
    task.filePath = target;
    return true;
}

// A song that an earlier run left cut after its first bytes had moved it to the name of its kind
// (FLAC, MP4, Ogg, ...) goes on in that file, which gave up the tag room. A partial file under the
// first name then holds no more than the room, and goes.
void takeMovedPartialFile(DownloadBatch &queue, const SavedSongIndex &savedSongs)
{
    DownloadTask &task = queue.current();
    for (const QString &extension : songFileExtensions()) {
        const QString target = entryTarget(queue, task.folder, savedSongs, extension).filePath;
        const HeldPartial held = heldPartialAudio(target, QByteArray(), identityOf(task), readSongIdentity);
        if (target == task.filePath || held.audio <= 0)
            continue;
        if (heldPartialAudio(task.filePath, task.tagRoom, identityOf(task), readSongIdentity).audio == 0)
            discardPartialFile(task.filePath);
        task.extension = extension;
        task.tagRoom.clear();
        takeHeldPartial(task, held);
        queue.setCurrentFile(target);
        return;
    }
}

// A song whose tag cannot be written is saved all the same, as it came; false only when the
// file was damaged on the way.
bool tagPartialFile(const DownloadTask &task)
{
    if (isFlacOrM4a(task.extension) && hostSettings().writeTags) {
        if (writeLosslessTags(task) == TagOutcome::NotWritten)
            qWarning() << "tags not written" << task.filePath;
        return true;
    }
    if (task.tagRoom.isEmpty())
        return true;
    const TagOutcome outcome = writeSongTags(partialFilePath(task.filePath), songTagsOf(task));
    if (outcome == TagOutcome::NotWritten)
        qWarning() << "tags not written" << task.filePath;
    return outcome != TagOutcome::Damaged;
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
    // A start function waiting for its answer reads the queue's entry it started.
    if (m_downloadRun.resolving)
        return;
    QVector<DownloadTask> tasks;
    QVector<DownloadTask> refused;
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
        // Under id 0 the service would be asked for no song, or for another one.
        if (isSongIdText(task.id))
            tasks.append(task);
        else
            refused.append(task);
        qCDebug(quavelTrace) << "Index : " << source.row();
    }
    const bool idle = m_downloadQueue.isEmpty();
    const int added = m_downloadQueue.append(tasks);
    if (!refused.isEmpty())
        refuseDownloads(refused, added > 0 || !idle);
    if (added == 0)
        return;
    // Asked for again, a failed song loses its mark.
    for (const DownloadTask &task : qAsConst(tasks))
        setDownloadFailure(task, QString());
    if (!idle) {
        ui->pushButton->setText(m_downloadQueue.counterText());
        return;
    }
    // The line told the last batch's failures (its tool tip says where): a new batch clears it.
    if (!ui->label_errorTip->toolTip().isEmpty()) {
        ui->label_errorTip->clear();
        ui->label_errorTip->setToolTip(QString());
    }
    lookAtDownloadFolder();
    startDownloadEntry();
}

void MainWindow::refuseDownloads(const QVector<DownloadTask> &tasks, bool batchRuns)
{
    const QString reason = failureReasonText(DownloadFailure::NoSongId);
    for (const DownloadTask &task : tasks) {
        qCDebug(quavelTrace) << "no song id" << task.name;
        appendFailureLog(m_downloadPath, task.name);
        setDownloadFailure(task, reason);
    }
    // A running batch counts them at its end; without one they are the whole request's outcome.
    if (batchRuns) {
        m_downloadRun.refused += tasks.size();
        if (!m_downloadRun.refusedFolders.contains(m_downloadPath))
            m_downloadRun.refusedFolders.append(m_downloadPath);
        return;
    }
    ui->label_errorTip->setText(batchEndMessage(tasks.size()));
    ui->label_errorTip->setToolTip(batchEndToolTip({m_downloadPath}));
}

void MainWindow::startDownloadEntry()
{
    // Songs already in the folder end at once, without a request.
    for (;;) {
        ui->pushButton->setText(m_downloadQueue.counterText());
        DownloadTask &task = m_downloadQueue.current();
        task.folder = m_downloadPath;
        EntryTarget target = entryTarget(m_downloadQueue, m_downloadPath, m_savedSongs);
        // The folder was read when the batch began: a file deleted or changed since is read again.
        if (target.saved && !m_savedSongs.isUnchanged(target.filePath)) {
            lookAtDownloadFolder();
            target = entryTarget(m_downloadQueue, m_downloadPath, m_savedSongs);
        }
        m_downloadQueue.setCurrentFile(target.filePath);
        if (!target.saved)
            break;
        // A run killed between the rename and the state's removal left the state behind.
        discardPartialState(target.filePath);
        task.saved = true;
        setDownloadProgress(task, ProgressBarWidth);
        qCDebug(quavelTrace) << "already saved" << task.filePath;
        if (!m_downloadQueue.advance()) {
            endDownloadBatch();
            return;
        }
    }
    if (!m_downloadRun.manager)
        m_downloadRun.manager = new QNetworkAccessManager(this);
    DownloadTask &task = m_downloadQueue.current();
    task.tagRoom = hostSettings().writeTags ? tagRoom(songTagsOf(task)) : QByteArray();
    task.attempt = 1;
    // What an earlier run left of this song is continued; a partial file of another song, or one
    // not of our making, is not.
    takeHeldPartial(task, heldPartialAudio(task.filePath, task.tagRoom, identityOf(task), readSongIdentity));
    if (task.heldAudio == 0)
        takeMovedPartialFile(m_downloadQueue, m_savedSongs);
    attemptDownloadEntry();
}

void MainWindow::attemptDownloadEntry()
{
    setRetryState(m_downloadQueue.current(), 0);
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
    const MediaRedirectVerdict verdict = mediaRedirectVerdict(head.reply());
    switch (verdict.kind) {
    case MediaRedirect::NetworkError:
        retryDownloadEntry(stepFailure(head.reply()),
                           replyFailure(head.reply()->error(),
                                        head.reply()->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
        return;
    case MediaRedirect::NotFound:
    case MediaRedirect::Refused:
        failDownloadEntry(DownloadFailure::NoAudio);
        ui->label_errorTip->setText(QStringLiteral("获取下载链接失败！"));
        return;
    case MediaRedirect::Audio:
        break;
    }
    startTransfer(verdict.address);
}

void MainWindow::startHqDownload()
{
    const DownloadTask &task = m_downloadQueue.current();
    qCDebug(quavelTrace) << "hMiusc: " << task.sourceIndex.row();
    m_downloadRun.resolving = true;
    const std::optional<HqLinkAnswer> answer = resolveHqLink(task.id);
    m_downloadRun.resolving = false;
    // Quitting cut the wait short: no failure to log, no transfer to start.
    if (!answer)
        return;
    if (answer->link.isEmpty() && answer->failure.transient) {
        retryDownloadEntry(answer->failure, DownloadFailure::NoLink);
        return;
    }
    if (!isWebAddress(answer->link)) {
        failDownloadEntry(answer->link.isEmpty() ? DownloadFailure::NoLink : DownloadFailure::NoAudio);
        return;
    }
    startTransfer(answer->link);
}

void MainWindow::startTransfer(const QString &address)
{
    DownloadTask &task = m_downloadQueue.current();
    if (task.heldAudio == 0) {
        task.validator.clear();
        task.audioTotal = -1;
        if (!notePartialState(task) || !beginPartialFile(task.filePath, task.tagRoom)) {
            failDownloadEntry(writeFailure(task.folder));
            return;
        }
    }
    qCDebug(quavelTrace) << "getHead " << address;
    QNetworkRequest request = plainRequest(address);
    // Compressed, the body's bytes would not be the song's, and a range would start elsewhere.
    request.setRawHeader("Accept-Encoding", "identity");
    // Only the audio GET of a resumed attempt asks for a range; the media redirect keeps its headers.
    if (task.heldAudio > 0) {
        request.setRawHeader("Range", rangeHeader(task.heldAudio));
        if (!task.validator.isEmpty())
            request.setRawHeader("If-Range", task.validator);
    }
    m_downloadRun.transfer = RunningTransfer();
    m_downloadRun.transfer.requestedStart = task.heldAudio;
    m_reply = m_downloadRun.manager->get(request);
    // Unbounded, the HTTP client takes in whatever a fast server sends ahead of the writes.
    m_reply->setReadBufferSize(TransferBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this, reply = m_reply] {
        if (reply == m_reply)
            readTransferHead();
    });
    connect(m_reply, SIGNAL(readyRead()), this, SLOT(on_ReplyRead()));
    connect(m_reply, SIGNAL(downloadProgress(qint64,qint64)), this, SLOT(on_Pragress(qint64,qint64)));
    connect(m_reply, SIGNAL(finished()), this, SLOT(onDownloadFinished()));
}

void MainWindow::readTransferHead()
{
    RunningTransfer &transfer = m_downloadRun.transfer;
    if (transfer.headRead)
        return;
    transfer.headRead = true;
    DownloadTask &task = m_downloadQueue.current();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray contentRange = m_reply->rawHeader("Content-Range");
    transfer.bodyUse = bodyUse(status, transfer.requestedStart, contentRange, task.audioTotal);
    if (transfer.bodyUse == BodyUse::Discard || transfer.bodyUse == BodyUse::AllHeld)
        return;
    // What is held goes unless the answer continues it; the room for the tag stays.
    if (transfer.bodyUse != BodyUse::Append && task.heldAudio > 0) {
        task.heldAudio = 0;
        task.audioTotal = -1;
        transfer.writeFailed = !cutPartialFile(task.filePath, task.tagRoom.size());
    }
    if (transfer.bodyUse == BodyUse::Restart)
        qCDebug(quavelTrace) << "range refused, again from the start" << status << contentRange;
    if (transfer.bodyUse == BodyUse::Restart || transfer.writeFailed) {
        // finished() follows at once and ends the attempt.
        if (!m_reply->isFinished())
            m_reply->abort();
        return;
    }
    const qint64 total = announcedAudioTotal(status, contentRange, announcedLength(m_reply));
    if (total >= 0 && !isEncodedBody(m_reply))
        task.audioTotal = total;
    // The song as this answer tells it, kept with the partial file while it holds none of the audio.
    if (transfer.bodyUse == BodyUse::FromStart) {
        task.validator = rangeValidator(m_reply->rawHeader("ETag"), m_reply->rawHeader("Last-Modified"));
        transfer.writeFailed = !notePartialState(task);
        if (transfer.writeFailed && !m_reply->isFinished())
            m_reply->abort();
    }
}

void MainWindow::failDownloadEntry(DownloadFailure failure)
{
    DownloadTask &task = m_downloadQueue.current();
    task.failed = true;
    discardPartialFile(task.filePath);
    appendFailureLog(task.folder, task.name);
    setDownloadProgress(task, ProgressNone);
    setRetryState(task, 0);
    setDownloadFailure(task, failureReasonText(failure));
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

void MainWindow::retryDownloadEntry(const StepFailure &failure, DownloadFailure reason)
{
    DownloadTask &task = m_downloadQueue.current();
    if (!failure.transient || !mayRetry(task.attempt)) {
        failDownloadEntry(reason);
        return;
    }
    // A partial file with nothing of the song in it is not worth keeping over the wait.
    if (task.heldAudio == 0)
        discardPartialFile(task.filePath);
    const int waitMs = retryWaitMs(task.attempt, hostSettings().retryWaitMs, failure.retryAfter);
    ++task.attempt;
    qCDebug(quavelTrace) << "retry" << task.attempt << "in ms" << waitMs;
    setRetryState(task, task.attempt);
    if (!m_downloadRun.retryTimer) {
        m_downloadRun.retryTimer = new QTimer(this);
        m_downloadRun.retryTimer->setSingleShot(true);
        // A coarse timer may fire 5 % early, before the Retry-After the server asked for.
        m_downloadRun.retryTimer->setTimerType(Qt::PreciseTimer);
        connect(m_downloadRun.retryTimer, &QTimer::timeout, this, &MainWindow::attemptDownloadEntry);
    }
    m_downloadRun.retryTimer->start(waitMs);
}

void MainWindow::on_ReplyRead()
{
    if (sender() != m_reply)
        return;
    storeBody(m_reply, m_reply->readAll(), false);
}

void MainWindow::storeBody(QNetworkReply *reply, const QByteArray &bytes, bool ended)
{
    RunningTransfer &transfer = m_downloadRun.transfer;
    if (transfer.writeFailed || transfer.notAudio
        || (transfer.bodyUse != BodyUse::Append && transfer.bodyUse != BodyUse::FromStart))
        return;
    transfer.bodyBytes += bytes.size();
    DownloadTask &task = m_downloadQueue.current();
    QByteArray chunk = bytes;
    if (task.heldAudio == 0) {
        // A first read of a byte or two tells no format; the kind is judged once, from enough of it.
        transfer.audioStart += bytes;
        if (transfer.audioStart.isEmpty() || (!ended && transfer.audioStart.size() < AudioSniffBytes))
            return;
        chunk = std::exchange(transfer.audioStart, QByteArray());
        const QString extension = audioExtension(chunk);
        // An HTML page fails by its type when the reply has ended, as it always did.
        const bool page = reply->header(QNetworkRequest::ContentTypeHeader)
                              .toString()
                              .startsWith(QLatin1String("text/html"), Qt::CaseInsensitive);
        if (extension.isEmpty() && !page) {
            qCDebug(quavelTrace) << "no audio" << task.filePath << chunk.left(AudioSniffBytes).toHex();
            transfer.notAudio = true;
            if (!reply->isFinished())
                reply->abort();
            return;
        }
        if (!extension.isEmpty()) {
            const EntryTarget target = entryTarget(m_downloadQueue, task.folder, m_savedSongs, extension);
            transfer.writeFailed = !settleAudioFile(task, extension, target.filePath);
            m_downloadQueue.setCurrentFile(task.filePath);
        }
        // Audio that takes no tag is saved as served: its room goes now, while it is all the file
        // holds, rather than by moving the whole song once it is complete.
        if (!task.tagRoom.isEmpty() && !isTaggableAudio(chunk)) {
            qCDebug(quavelTrace) << "no MPEG audio, saved without a tag" << task.filePath;
            transfer.writeFailed = transfer.writeFailed || !giveUpTagRoom(task);
        }
    }
    // A chunk that cannot be stored fails the whole entry instead of leaving a hole.
    if (transfer.writeFailed || !appendToPartialFile(task.filePath, chunk)) {
        transfer.writeFailed = true;
        if (!reply->isFinished())
            reply->abort();
        return;
    }
    task.heldAudio += chunk.size();
}

void MainWindow::on_Pragress(qint64 bytesReceived, qint64 bytesTotal)
{
    const BodyUse use = m_downloadRun.transfer.bodyUse;
    // An error page's bytes are no progress: the row keeps its bar for the next attempt.
    if (sender() != m_reply || (use != BodyUse::Append && use != BodyUse::FromStart))
        return;
    // A resumed transfer's bar counts what earlier attempts brought too.
    const DownloadTask &task = m_downloadQueue.current();
    const qint64 before = use == BodyUse::Append ? m_downloadRun.transfer.requestedStart : 0;
    const qint64 total = bytesTotal < 0 ? bytesTotal : before + bytesTotal;
    setDownloadProgress(task, progressWidth(before + bytesReceived, total));
    qCDebug(quavelTrace) << wholeKib(bytesReceived);
}

void MainWindow::onDownloadFinished()
{
    QNetworkReply *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_reply)
        return;
    readTransferHead();
    // A body shorter than the bytes its kind is judged by is judged whole; one cut short is not.
    if (reply->error() == QNetworkReply::NoError)
        storeBody(reply, reply->readAll(), true);
    m_reply = nullptr;
    reply->deleteLater();
    finishTransfer(reply);
}

void MainWindow::finishTransfer(QNetworkReply *reply)
{
    DownloadTask &task = m_downloadQueue.current();
    const RunningTransfer &transfer = m_downloadRun.transfer;
    if (transfer.writeFailed) {
        failDownloadEntry(writeFailure(task.folder));
        return;
    }
    // Another attempt would bring the same bytes.
    if (transfer.notAudio) {
        failDownloadEntry(DownloadFailure::NotAudio);
        return;
    }
    if (transfer.bodyUse == BodyUse::Restart) {
        retryDownloadEntry({true, QByteArray()}, DownloadFailure::CutShort);
        return;
    }
    if (transfer.bodyUse == BodyUse::AllHeld) {
        completeDownloadEntry();
        return;
    }
    const TransferFacts facts = transferFacts(reply, transfer.bodyBytes, task.heldAudio, task.audioTotal);
    switch (transferVerdict(facts)) {
    case TransferVerdict::Complete:
        completeDownloadEntry();
        return;
    case TransferVerdict::Transient:
        // Cut short without an error is as transient as a reset.
        retryDownloadEntry({true, reply->rawHeader("Retry-After")}, transferFailure(facts));
        return;
    case TransferVerdict::Failed:
        break;
    }
    failDownloadEntry(transferFailure(facts));
}

void MainWindow::completeDownloadEntry()
{
    DownloadTask &task = m_downloadQueue.current();
    if (!tagPartialFile(task) || !completePartialFile(task.filePath)) {
        failDownloadEntry(writeFailure(task.folder));
        return;
    }
    discardPartialState(task.filePath);
    m_savedSongs.noteSaved(task.filePath, identityOf(task));
    task.saved = true;
    setDownloadProgress(task, ProgressBarWidth);
    advanceDownload();
}

void MainWindow::stopDownloadEntry()
{
    if (m_downloadRun.retryTimer)
        m_downloadRun.retryTimer->stop();
    if (!m_reply)
        return;
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void MainWindow::advanceDownload()
{
    qCDebug(quavelTrace) << "download Complate" << m_downloadQueue.index();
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
    setRowData(task, width, ProgressRole);
}

void MainWindow::setRetryState(const DownloadTask &task, int attempt)
{
    setRowData(task, attempt, RetryRole);
}

void MainWindow::setRowData(const DownloadTask &task, const QVariant &value, int role)
{
    // Only the list on screen: a replaced list's model may still wait for its deletion.
    QAbstractItemModel *shown = m_proxyModel->sourceModel();
    if (task.sourceIndex.isValid() && task.sourceIndex.model() == shown)
        shown->setData(task.sourceIndex, value, role);
}
