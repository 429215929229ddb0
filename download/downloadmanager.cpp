// SPDX-License-Identifier: MIT
#include "download/downloadmanager.h"

#include "download/attemptplan.h"
#include "download/audioformat.h"
#include "download/downloadfailure.h"
#include "download/downloadfiles.h"
#include "download/hqlink.h"
#include "download/playlistfile.h"
#include "download/progresswidth.h"
#include "download/songtags.h"
#include "download/transferverdict.h"
#include "service/answerlimit.h"
#include "service/hostsettings.h"
#include "service/mediaredirect.h"
#include "service/serviceaddress.h"
#include "service/songjson.h"
#include "service/trace.h"
#include "service/webaddress.h"
#include "service/wholebody.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {
// Measured against a server that sends a whole song in one write: 512 KiB keeps the transfer
// at curl's speed with about 3 MiB above idle; 64 KiB already costs speed, 4 MiB memory.
constexpr qint64 TransferBufferBytes = 512 * 1024;

const QString OutageLine = QStringLiteral("无法连接音乐服务，恢复后继续下载");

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

DownloadManager::DownloadManager(QObject *parent)
    : QObject(parent)
    , m_folder(defaultDownloadFolder())
{
}

DownloadManager::~DownloadManager()
{
    stop();
}

void DownloadManager::setFolder(const QString &folder)
{
    m_folder = folder;
}

void DownloadManager::continueSavedQueue()
{
    if (m_journal.isOpen())
        return;
    const JournalQueue saved = m_journal.open();
    if (saved.tasks.isEmpty() || !m_queue.isEmpty())
        return;
    m_queue.resume(saved.tasks, saved.ended);
    for (int i = saved.ended; i < saved.tasks.size(); ++i) {
        m_states.setProgress(downloadKey(saved.tasks.at(i).id, saved.tasks.at(i).highQuality), QVariant());
        setQueued(saved.tasks.at(i), true);
    }
    emit batchStarted();
    // Killed after its last entry ended, the batch still leaves its playlist file.
    if (saved.pendingCount() == 0) {
        m_queue.advance();
        endBatch();
        return;
    }
    emit lineChanged(QStringLiteral("继续上次未完成的下载：%1 首").arg(saved.pendingCount()));
    lookAtFolder();
    startEntry();
}

void DownloadManager::request(const QVector<DownloadTask> &tasks)
{
    continueSavedQueue();
    QVector<DownloadTask> asked;
    QVector<DownloadTask> refused;
    // Each task copied once, not again at each growth: half of 2.5 ms for 10,000 songs.
    asked.reserve(tasks.size());
    // Under id 0 the service would be asked for no song, or for another one.
    for (const DownloadTask &task : tasks)
        (isSongIdText(task.id) ? asked : refused).append(task);
    const bool idle = m_queue.isEmpty();
    const int added = m_queue.append(asked);
    if (!refused.isEmpty())
        refuse(refused, added > 0 || !idle);
    if (added == 0)
        return;
    m_journal.append(journalAdded(m_queue.tasks(), m_queue.size() - added));
    // Asked for again, a failed song loses its mark.
    for (const DownloadTask &task : qAsConst(asked))
        setFailure(task, QString());
    // The songs added wait; those already waiting or fetched keep what they show.
    for (auto task = m_queue.tasks().cend() - added; task != m_queue.tasks().cend(); ++task) {
        // Until its first bytes, a list filled meanwhile shows what the folder holds of the song.
        m_states.setProgress(downloadKey(task->id, task->highQuality), QVariant());
        setQueued(*task, true);
    }
    if (!idle) {
        emit counterChanged(m_queue.counterText());
        return;
    }
    emit batchStarted();
    lookAtFolder();
    startEntry();
}

void DownloadManager::refuse(const QVector<DownloadTask> &tasks, bool batchRuns)
{
    const QString reason = failureReasonText(DownloadFailure::NoSongId);
    for (const DownloadTask &task : tasks) {
        qCDebug(quavelTrace) << "no song id" << task.name;
        appendFailureLog(m_folder, task.name);
        // Not kept for later lists: songs without an id are not one song.
        emit failureChanged(downloadKey(task.id, task.highQuality), reason);
    }
    // A running batch counts them at its end; without one they are the whole request's outcome.
    if (batchRuns) {
        m_refused += tasks.size();
        if (!m_refusedFolders.contains(m_folder))
            m_refusedFolders.append(m_folder);
        return;
    }
    emit failuresTold(batchEndMessage(tasks.size()), batchEndToolTip({m_folder}));
}

void DownloadManager::startEntry()
{
    // Songs already in the folder end at once, without a request.
    for (;;) {
        emit counterChanged(m_queue.counterText());
        DownloadTask &task = m_queue.current();
        // One the last run had started goes on in its folder, where its partial file is.
        if (task.folder.isEmpty())
            task.folder = m_folder;
        setQueued(task, false);
        EntryTarget target = entryTarget(m_queue, task.folder, m_savedSongs);
        // The folder was read when the batch began: a file deleted or changed since is read again.
        if (target.saved && !m_savedSongs.isUnchanged(target.filePath)) {
            lookAtFolder();
            target = entryTarget(m_queue, task.folder, m_savedSongs);
        }
        m_queue.setCurrentFile(target.filePath);
        if (!target.saved)
            break;
        // A run killed between the rename and the state's removal left the state behind.
        discardPartialState(target.filePath);
        task.saved = true;
        m_journal.append(journalEnded(task));
        forgetState(task, ProgressBarWidth);
        qCDebug(quavelTrace) << "already saved" << task.filePath;
        if (!m_queue.advance()) {
            endBatch();
            return;
        }
    }
    // Made at the first song fetched, not with the window, and kept for every one after it.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    DownloadTask &task = m_queue.current();
    m_journal.append(journalStarted(task));
    task.tagRoom = hostSettings().writeTags ? tagRoom(songTagsOf(task)) : QByteArray();
    task.attempt = 1;
    // What an earlier run left of this song is continued; a partial file of another song, or one
    // not of our making, is not.
    takeHeldPartial(task, heldPartialAudio(task.filePath, task.tagRoom, identityOf(task), readSongIdentity));
    if (task.heldAudio == 0)
        takeMovedPartialFile(m_queue, m_savedSongs);
    attemptEntry();
}

void DownloadManager::attemptEntry()
{
    const DownloadTask &task = m_queue.current();
    setAttempt(task, 0);
    if (task.highQuality)
        askHqLink();
    else
        askRedirect();
}

void DownloadManager::waitFor(QNetworkReply *reply, void (DownloadManager::*answered)(QNetworkReply *))
{
    m_waiting = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, answered] {
        if (reply != m_waiting)
            return;
        m_waiting = nullptr;
        reply->deleteLater();
        (this->*answered)(reply);
    });
}

void DownloadManager::askRedirect()
{
    waitFor(m_network->head(mediaRedirectRequest(m_queue.current().mediaUrl.toString())), &DownloadManager::takeRedirect);
}

void DownloadManager::takeRedirect(QNetworkReply *head)
{
    const MediaRedirectVerdict verdict = mediaRedirectVerdict(head);
    switch (verdict.kind) {
    case MediaRedirect::NetworkError:
        retryEntry(stepFailure(head),
                   replyFailure(head->error(), head->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
        return;
    case MediaRedirect::NotFound:
    case MediaRedirect::Refused:
        failEntry(DownloadFailure::NoAudio);
        emit lineChanged(QStringLiteral("获取下载链接失败！"));
        return;
    case MediaRedirect::Audio:
        break;
    }
    startTransfer(verdict.address);
}

void DownloadManager::askHqLink()
{
    const DownloadTask &task = m_queue.current();
    qCDebug(quavelTrace) << "hMiusc: " << task.listRow;
    QNetworkReply *reply = m_network->post(hqLinkRequest(), hqLinkRequestBody(task.id));
    limitAnswerSize(reply);
    waitFor(reply, &DownloadManager::takeHqLink);
}

void DownloadManager::takeHqLink(QNetworkReply *reply)
{
    const HqLinkAnswer answer = hqLinkAnswer(reply);
    if (answer.link.isEmpty() && answer.failure.transient) {
        retryEntry(answer.failure, DownloadFailure::NoLink);
        return;
    }
    if (!isWebAddress(answer.link)) {
        failEntry(answer.link.isEmpty() ? DownloadFailure::NoLink : DownloadFailure::NoAudio);
        return;
    }
    startTransfer(answer.link);
}

void DownloadManager::startTransfer(const QString &address)
{
    DownloadTask &task = m_queue.current();
    if (task.heldAudio == 0) {
        task.validator.clear();
        task.audioTotal = -1;
        if (!notePartialState(task) || !beginPartialFile(task.filePath, task.tagRoom)) {
            failEntry(writeFailure(task.folder));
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
    m_transfer = RunningTransfer();
    m_transfer.requestedStart = task.heldAudio;
    m_reply = m_network->get(request);
    // Unbounded, the HTTP client takes in whatever a fast server sends ahead of the writes.
    m_reply->setReadBufferSize(TransferBufferBytes);
    // Only the transfer still running is read: a reply let go may have signals on the way.
    QNetworkReply *reply = m_reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply == m_reply)
            readTransferHead();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == m_reply)
            storeBody(reply, reply->readAll(), false);
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (reply == m_reply)
            takeTransferProgress(received, total);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == m_reply)
            endTransfer();
    });
}

void DownloadManager::readTransferHead()
{
    RunningTransfer &transfer = m_transfer;
    if (transfer.headRead)
        return;
    transfer.headRead = true;
    DownloadTask &task = m_queue.current();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Reached again after a pause, the song gets all its attempts anew.
    if (m_outageWaits > 0) {
        endOutage();
        task.attempt = 1;
    }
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

void DownloadManager::failEntry(DownloadFailure failure)
{
    endOutage();
    DownloadTask &task = m_queue.current();
    task.failed = true;
    m_journal.append(journalEnded(task));
    discardPartialFile(task.filePath);
    appendFailureLog(task.folder, task.name);
    setProgress(task, ProgressNone);
    setAttempt(task, 0);
    setFailure(task, failureReasonText(failure));
    // The batch moves on from the event loop, after the function that failed it has returned, as
    // after a transfer's finished(); unless that batch has ended meanwhile.
    const int ticket = m_queue.ticket();
    QMetaObject::invokeMethod(
        this,
        [this, ticket] {
            if (!m_stopped && !m_queue.isEmpty() && ticket == m_queue.ticket())
                advance();
        },
        Qt::QueuedConnection);
}

void DownloadManager::retryEntry(const StepFailure &failure, DownloadFailure reason)
{
    DownloadTask &task = m_queue.current();
    const bool paused = failure.unreachable && !mayRetry(task.attempt);
    if (!failure.transient || (!mayRetry(task.attempt) && !paused)) {
        failEntry(reason);
        return;
    }
    // A partial file with nothing of the song in it is not worth keeping over the wait.
    if (task.heldAudio == 0)
        discardPartialFile(task.filePath);
    if (paused) {
        // The song is not to blame: it and the queue behind it wait until the host answers again.
        ++m_outageWaits;
        const int waitMs = outageWaitMs(m_outageWaits, hostSettings().outageWaitMs);
        qCDebug(quavelTrace) << "unreachable, asked again in ms" << waitMs;
        if (m_outageWaits == 1)
            emit lineChanged(OutageLine);
        waitForAttempt(waitMs);
        return;
    }
    const int waitMs = retryWaitMs(task.attempt, hostSettings().retryWaitMs, failure.retryAfter);
    ++task.attempt;
    qCDebug(quavelTrace) << "retry" << task.attempt << "in ms" << waitMs;
    setAttempt(task, task.attempt);
    waitForAttempt(waitMs);
}

void DownloadManager::waitForAttempt(int waitMs)
{
    if (!m_retryTimer) {
        m_retryTimer = new QTimer(this);
        m_retryTimer->setSingleShot(true);
        // A coarse timer may fire 5 % early, before the Retry-After the server asked for.
        m_retryTimer->setTimerType(Qt::PreciseTimer);
        connect(m_retryTimer, &QTimer::timeout, this, &DownloadManager::attemptEntry);
    }
    m_retryTimer->start(waitMs);
}

void DownloadManager::endOutage()
{
    if (std::exchange(m_outageWaits, 0) > 0)
        emit lineWithdrawn(OutageLine);
}

void DownloadManager::storeBody(QNetworkReply *reply, const QByteArray &bytes, bool ended)
{
    RunningTransfer &transfer = m_transfer;
    if (transfer.writeFailed || transfer.notAudio
        || (transfer.bodyUse != BodyUse::Append && transfer.bodyUse != BodyUse::FromStart))
        return;
    transfer.bodyBytes += bytes.size();
    DownloadTask &task = m_queue.current();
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
            const EntryTarget target = entryTarget(m_queue, task.folder, m_savedSongs, extension);
            transfer.writeFailed = !settleAudioFile(task, extension, target.filePath);
            m_queue.setCurrentFile(task.filePath);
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

void DownloadManager::takeTransferProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    const BodyUse use = m_transfer.bodyUse;
    // An error page's bytes are no progress: the row keeps its bar for the next attempt.
    if (use != BodyUse::Append && use != BodyUse::FromStart)
        return;
    // A resumed transfer's bar counts what earlier attempts brought too.
    const DownloadTask &task = m_queue.current();
    const qint64 before = use == BodyUse::Append ? m_transfer.requestedStart : 0;
    const qint64 total = bytesTotal < 0 ? bytesTotal : before + bytesTotal;
    setProgress(task, progressWidth(before + bytesReceived, total));
    qCDebug(quavelTrace) << wholeKib(bytesReceived);
}

void DownloadManager::endTransfer()
{
    QNetworkReply *reply = m_reply;
    readTransferHead();
    // A body shorter than the bytes its kind is judged by is judged whole; one cut short is not.
    if (reply->error() == QNetworkReply::NoError)
        storeBody(reply, reply->readAll(), true);
    m_reply = nullptr;
    reply->deleteLater();
    finishTransfer(reply);
}

void DownloadManager::finishTransfer(QNetworkReply *reply)
{
    DownloadTask &task = m_queue.current();
    const RunningTransfer &transfer = m_transfer;
    if (transfer.writeFailed) {
        failEntry(writeFailure(task.folder));
        return;
    }
    // Another attempt would bring the same bytes.
    if (transfer.notAudio) {
        failEntry(DownloadFailure::NotAudio);
        return;
    }
    if (transfer.bodyUse == BodyUse::Restart) {
        retryEntry({true, QByteArray()}, DownloadFailure::CutShort);
        return;
    }
    if (transfer.bodyUse == BodyUse::AllHeld) {
        completeEntry();
        return;
    }
    const TransferFacts facts = transferFacts(reply, transfer.bodyBytes, task.heldAudio, task.audioTotal);
    switch (transferVerdict(facts)) {
    case TransferVerdict::Complete:
        completeEntry();
        return;
    case TransferVerdict::Transient:
        // Cut short without an error is as transient as a reset.
        retryEntry({true, reply->rawHeader("Retry-After"), isUnreachable(facts.error, facts.status)},
                   transferFailure(facts));
        return;
    case TransferVerdict::Failed:
        break;
    }
    failEntry(transferFailure(facts));
}

void DownloadManager::completeEntry()
{
    DownloadTask &task = m_queue.current();
    if (!tagPartialFile(task) || !completePartialFile(task.filePath)) {
        failEntry(writeFailure(task.folder));
        return;
    }
    endOutage();
    discardPartialState(task.filePath);
    m_savedSongs.noteSaved(task.filePath, identityOf(task));
    task.saved = true;
    m_journal.append(journalEnded(task));
    forgetState(task, ProgressBarWidth);
    advance();
}

void DownloadManager::stop()
{
    m_stopped = true;
    dropWaits();
}

void DownloadManager::cancel(const QString &songId)
{
    if (!m_queue.holds(songId))
        return;
    const bool running = m_queue.current().id == songId && !m_queue.current().failed;
    if (running) {
        dropWaits();
        endOutage();
        discardPartialFile(m_queue.current().filePath);
    }
    QVector<DownloadTask> cancelled;
    for (int i = m_queue.index(); i < m_queue.size(); ++i) {
        if (m_queue.tasks().at(i).id == songId && (i > m_queue.index() || running))
            cancelled.append(m_queue.tasks().at(i));
    }
    qCDebug(quavelTrace) << "cancelled" << songId;
    const DownloadBatch::Cancelled outcome = m_queue.cancel(songId);
    for (const DownloadTask &task : qAsConst(cancelled)) {
        m_journal.append(journalEnded(task));
        setQueued(task, false);
        setAttempt(task, 0);
        setFailure(task, QString());
        forgetState(task, holdsSavedSong(task.id, task.name, task.artistNames) ? ProgressBarWidth : ProgressNone);
    }
    switch (outcome) {
    case DownloadBatch::Cancelled::Nothing:
        return;
    case DownloadBatch::Cancelled::Waiting:
        emit counterChanged(m_queue.counterText());
        return;
    case DownloadBatch::Cancelled::Current:
        startEntry();
        return;
    case DownloadBatch::Cancelled::Last:
        endBatch();
        return;
    }
}

void DownloadManager::dropWaits()
{
    if (m_retryTimer)
        m_retryTimer->stop();
    for (QNetworkReply *reply : {std::exchange(m_waiting, nullptr), std::exchange(m_reply, nullptr)}) {
        if (!reply)
            continue;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

void DownloadManager::advance()
{
    qCDebug(quavelTrace) << "download Complate" << m_queue.index();
    if (m_queue.advance()) {
        startEntry();
        return;
    }
    endBatch();
}

void DownloadManager::endBatch()
{
    emit counterChanged(QStringLiteral("下载"));
    reportEndedBatch();
    // Only once its playlist files are written: a kill before leaves them to the next run.
    m_journal.append(journalBatchEnded());
}

void DownloadManager::lookAtFolder()
{
    m_savedSongs.refresh(m_folder, readSongIdentity);
}

QString DownloadManager::savedFileOf(const QString &songId) const
{
    return m_savedSongs.anyFileOfSong(m_folder, songId);
}

bool DownloadManager::holdsSavedSong(const QString &songId, const QString &name, const QStringList &artistNames) const
{
    if (m_savedSongs.holdsSong(m_folder, songId))
        return true;
    // Names are made only when a song saved without a tag may stand under one.
    if (!m_savedSongs.hasUntaggedSongs(m_folder))
        return false;
    const QString artists = fileArtistsText(artistNames);
    for (const bool highQuality : {false, true}) {
        for (const QString &extension : songFileExtensions()) {
            if (m_savedSongs.isUntaggedSong(m_folder + songFileName(artists, name, highQuality, extension)))
                return true;
        }
    }
    return false;
}

void DownloadManager::setFailure(const DownloadTask &task, const QString &reason)
{
    const QString key = downloadKey(task.id, task.highQuality);
    m_states.setFailure(key, reason);
    emit failureChanged(key, reason);
}

void DownloadManager::setProgress(const DownloadTask &task, const QVariant &width)
{
    const QString key = downloadKey(task.id, task.highQuality);
    m_states.setProgress(key, width);
    emit progressChanged(key, width);
}

void DownloadManager::setAttempt(const DownloadTask &task, int attempt)
{
    const QString key = downloadKey(task.id, task.highQuality);
    m_states.setAttempt(key, attempt);
    emit retryChanged(key, attempt);
}

void DownloadManager::setQueued(const DownloadTask &task, bool queued)
{
    const QString key = downloadKey(task.id, task.highQuality);
    m_states.setQueued(key, queued);
    emit queuedChanged(key, queued);
}

void DownloadManager::forgetState(const DownloadTask &task, const QVariant &width)
{
    const QString key = downloadKey(task.id, task.highQuality);
    m_states.forget(key);
    emit progressChanged(key, width);
}

void DownloadManager::reportEndedBatch()
{
    const QVector<DownloadTask> &ended = m_queue.endedBatch();
    // A song asked for again after it failed counts by its last attempt.
    QHash<QString, const DownloadTask *> last;
    for (const DownloadTask &task : ended)
        last.insert(downloadKey(task.id, task.highQuality), &task);
    // Songs refused while it ran, for want of an id, failed with it.
    int failed = std::exchange(m_refused, 0);
    QStringList folders = std::exchange(m_refusedFolders, {});
    for (const DownloadTask *task : qAsConst(last)) {
        if (!task->failed)
            continue;
        ++failed;
        if (!folders.contains(task->folder))
            folders.append(task->folder);
    }
    const bool listed = writeBatchPlaylists(last.values().toVector());
    if (failed > 0)
        emit failuresTold(batchEndMessage(failed), batchEndToolTip(folders));
    else if (!listed)
        emit lineChanged(QStringLiteral("保存歌单文件失败！"));
}

bool DownloadManager::writeBatchPlaylists(QVector<const DownloadTask *> tasks)
{
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const DownloadTask *a, const DownloadTask *b) { return a->listRow < b->listRow; });
    const QDir folder(QFileInfo(m_folder).absoluteFilePath());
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
        if (!writePlaylistFile(m_folder, playlist.key(), playlist.value())) {
            qWarning() << "playlist file not written" << playlist.key();
            written = false;
        }
    }
    return written;
}
