// SPDX-License-Identifier: MIT
#include "download/songfetch.h"

#include "download/attemptplan.h"
#include "download/audioformat.h"
#include "download/downloadbatch.h"
#include "download/downloadfailure.h"
#include "download/downloadfiles.h"
#include "download/durablefile.h"
#include "download/entryextras.h"
#include "download/handover.h"
#include "download/hqlink.h"
#include "download/progresswidth.h"
#include "download/savedsongs.h"
#include "download/songtags.h"
#include "download/transferverdict.h"
#include "service/answerlimit.h"
#include "service/hostsettings.h"
#include "service/mediaredirect.h"
#include "service/serviceaddress.h"
#include "service/trace.h"
#include "service/webaddress.h"
#include "service/wholebody.h"

#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include <atomic>
#include <memory>
#include <utility>

namespace {
// Measured against a server that sends a whole song in one write: 512 KiB keeps the transfer
// at curl's speed with about 3 MiB above idle; 64 KiB already costs speed, 4 MiB memory. Each
// running entry keeps its own, so eight at once still hold no whole song.
constexpr qint64 TransferBufferBytes = 512 * 1024;

SongTags songTagsOf(const DownloadTask &task)
{
    SongTags tags;
    tags.title = task.name;
    tags.artists = task.artistNames;
    tags.album = task.album;
    tags.songId = task.id;
    tags.highQuality = task.highQuality;
    return tags;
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
TagOutcome writeLosslessTags(const DownloadTask &task, const SongTags &tags)
{
    const QString path = partialFilePath(task.filePath);
    return task.extension == QLatin1String(".flac") ? writeFlacTags(path, tags) : writeM4aTags(path, tags);
}

// The room of a partial file that names the song in its .meta and its tag, made by an earlier
// run for other frames (an older version's, without cover and lyrics), as its first bytes; empty
// for none. The tag there may be larger: the service's own merged in by a run killed before the
// rename.
QByteArray heldTagRoom(const DownloadTask &task)
{
    PartialState state;
    if (!readPartialState(task.filePath, &state) || state.songId != task.id || state.highQuality != task.highQuality
        || state.room <= 0)
        return QByteArray();
    const SongIdentity held = readSongIdentity(partialFilePath(task.filePath));
    if (held.songId != task.id || held.quality != songQuality(task.highQuality))
        return QByteArray();
    QFile file(partialFilePath(task.filePath));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray room = file.read(state.room);
    return room.size() == state.room && leadingTagSize(room) >= state.room ? room : QByteArray();
}

// The room for the song's tag and what an earlier run left of it, read from its files on a
// worker: the tag's rendering and the reads are much of what a short song costs the window.
struct PreparedFile
{
    // The room made for all the song's frames, and the one the file goes on in.
    QByteArray room;
    QByteArray tagRoom;
    HeldPartial held;
};

PreparedFile preparedFile(const DownloadTask &task, const SongTags &tags, bool writeTags)
{
    PreparedFile prepared;
    prepared.room = writeTags ? tagRoom(tags) : QByteArray();
    prepared.tagRoom = prepared.room;
    // What an earlier run left of this song is continued; a partial file of another song, or one
    // not of our making, is not. One whose room was made for other frames keeps its room.
    prepared.held = heldPartialAudio(task.filePath, prepared.room, identityOf(task), readSongIdentity);
    if (prepared.held.audio < 0 && !prepared.room.isEmpty()) {
        DownloadTask withRoom = task;
        withRoom.tagRoom = prepared.room;
        const QByteArray ownRoom = heldTagRoom(withRoom);
        const HeldPartial inOwnRoom =
            ownRoom.isEmpty() ? HeldPartial() : heldPartialAudio(task.filePath, ownRoom, identityOf(task), readSongIdentity);
        if (inOwnRoom.audio >= 0) {
            prepared.tagRoom = ownRoom;
            prepared.held = inOwnRoom;
        }
    }
    return prepared;
}

// A partial file made on a worker, and the room for the tag it begins with.
struct MadeFiles
{
    bool written = false;
    QByteArray room;
};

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
void takeMovedPartialFile(DownloadBatch &queue, int index, const SavedSongIndex &savedSongs)
{
    DownloadTask &task = queue.task(index);
    for (const QString &extension : songFileExtensions()) {
        const QString target = entryTarget(queue, task, task.folder, savedSongs, extension).filePath;
        const HeldPartial held = heldPartialAudio(target, QByteArray(), identityOf(task), readSongIdentity);
        if (target == task.filePath || held.audio <= 0)
            continue;
        if (heldPartialAudio(task.filePath, task.tagRoom, identityOf(task), readSongIdentity).audio == 0)
            discardPartialFile(task.filePath);
        task.extension = extension;
        task.tagRoom.clear();
        takeHeldPartial(task, held);
        queue.setFile(index, target);
        return;
    }
}

// A song whose tag cannot be written is saved all the same, as it came; false only when the
// file was damaged on the way.
bool tagPartialFile(const DownloadTask &task, const SongTags &tags, bool writeTags)
{
    if (isFlacOrM4a(task.extension) && writeTags) {
        if (writeLosslessTags(task, tags) == TagOutcome::NotWritten)
            qWarning() << "tags not written" << task.filePath;
        return true;
    }
    if (task.tagRoom.isEmpty())
        return true;
    const TagOutcome outcome = writeSongTags(partialFilePath(task.filePath), tags);
    if (outcome == TagOutcome::NotWritten)
        qWarning() << "tags not written" << task.filePath;
    return outcome != TagOutcome::Damaged;
}

// Everything after the last byte, on a worker, from the append of the bytes that came with the
// end of the answer (a short song's all) on: the syncs wait for the disk (about half a
// millisecond a song here), and those of songs side by side overlap there instead of taking
// turns on the GUI thread. Touches the song's own files only.
bool finishSong(const DownloadTask &task, const QByteArray &tail, const SongTags &tags, bool writeTags)
{
    if ((!tail.isEmpty() && !appendToPartialFile(task.filePath, tail)) || !tagPartialFile(task, tags, writeTags)
        || !completePartialFile(task.filePath))
        return false;
    discardPartialState(task.filePath);
    return true;
}
} // namespace

SongFetch::SongFetch(FetchShared *shared, int index, QObject *parent)
    : QObject(parent), m_shared(shared), m_index(index)
{
}

SongFetch::~SongFetch()
{
    stop();
}

DownloadTask &SongFetch::task()
{
    return m_shared->queue->task(m_index);
}

void SongFetch::begin()
{
    DownloadTask &task = this->task();
    task.attempt = 1;
    m_extras = new ExtrasFetch(m_shared, task.id, task.albumFacts, this);
    connect(m_extras, &ExtrasFetch::ready, this, &SongFetch::prepareFile);
    m_extras->begin();
    if (m_extras->isReady())
        prepareFile();
    attempt();
}

SongTags SongFetch::songTags()
{
    SongTags tags = songTagsOf(task());
    const EntryExtras &extras = m_extras->extras();
    tags.albumArtists = extras.facts.albumArtists;
    tags.year = extras.facts.year;
    tags.track = extras.facts.track;
    tags.disc = extras.facts.disc;
    tags.lyrics = extras.lyrics;
    tags.cover = extras.cover.bytes;
    tags.coverMimeType = extras.cover.mimeType;
    return tags;
}

void SongFetch::prepareFile()
{
    // Without its state beside it no partial file is continued: the song starts anew, its room is
    // made with its partial file, and no worker is woken to read nothing.
    if (!QFile::exists(partialStatePath(task().filePath))) {
        takePreparedFile(QByteArray(), QByteArray(), HeldPartial());
        m_roomToMake = hostSettings().writeTags && task().heldAudio == 0;
        startWaitingTransfer();
        return;
    }
    handOver(m_shared->making, this, [task = task(), tags = songTags(), writeTags = hostSettings().writeTags] {
        return preparedFile(task, tags, writeTags);
    }, [this](const PreparedFile &prepared) {
        if (m_stopped)
            return;
        takePreparedFile(prepared.room, prepared.tagRoom, prepared.held);
        startWaitingTransfer();
    });
}

void SongFetch::startWaitingTransfer()
{
    if (!m_waitingAddress.isEmpty())
        startTransfer(std::exchange(m_waitingAddress, QString()));
}

void SongFetch::takePreparedFile(const QByteArray &room, const QByteArray &chosenRoom, const HeldPartial &held)
{
    m_filePrepared = true;
    DownloadTask &task = this->task();
    task.tagRoom = chosenRoom;
    takeHeldPartial(task, held);
    if (task.heldAudio > 0) {
        if (task.tagRoom != room)
            qCDebug(quavelTrace) << "partial file continued in its own tag room" << task.filePath << task.tagRoom.size();
        return;
    }
    // Such a file is left by an earlier run, which the folder's look at the batch start saw.
    if (m_shared->savedSongs->mayHoldPartialFiles(task.folder))
        takeMovedPartialFile(*m_shared->queue, m_index, *m_shared->savedSongs);
    // Nothing continued in a room of its own: the song starts anew in one made for all its frames.
    if (task.heldAudio == 0 && !task.tagRoom.isEmpty())
        task.tagRoom = room;
}

void SongFetch::tryAgainSinceHostAnswered()
{
    m_triedSinceHostAnswered = true;
    task().attempt = 1;
    attempt();
}

void SongFetch::giveUp()
{
    if (!m_paused)
        return;
    m_paused = false;
    fail(m_pauseReason);
}

void SongFetch::attempt()
{
    m_paused = false;
    emit attemptChanged(0);
    if (task().highQuality)
        askHqLink();
    else
        askRedirect();
}

void SongFetch::whenHostFree(const QUrl &url, std::function<void()> send)
{
    const qint64 waitMs = m_shared->backoff.waitMs(url.authority(), m_shared->clock.elapsed());
    if (waitMs <= 0) {
        send();
        return;
    }
    qCDebug(quavelTrace) << "host asked for a pause, asked in ms" << waitMs;
    m_afterWait = std::move(send);
    waitForAttempt(int(waitMs));
}

void SongFetch::waitFor(QNetworkReply *reply, void (SongFetch::*answered)(QNetworkReply *))
{
    m_waiting = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, answered] {
        if (reply != m_waiting)
            return;
        m_waiting = nullptr;
        reply->deleteLater();
        m_lastFinished = reply->url();
        noteAnswer(reply);
        (this->*answered)(reply);
    });
}

void SongFetch::noteAnswer(const QNetworkReply *reply)
{
    m_shared->backoff.take(reply->url().authority(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                           reply->rawHeader("Retry-After"), m_shared->clock.elapsed());
}

void SongFetch::askRedirect()
{
    const QString address = task().mediaUrl.isEmpty() ? mediaRedirectAddress(task().id) : task().mediaUrl.toString();
    whenHostFree(serviceUrl(address), [this, address] {
        waitFor(m_shared->network->head(mediaRedirectRequest(address)), &SongFetch::takeRedirect);
    });
}

void SongFetch::takeRedirect(QNetworkReply *head)
{
    const MediaRedirectVerdict verdict = mediaRedirectVerdict(head);
    switch (verdict.kind) {
    case MediaRedirect::NetworkError:
        retry(stepFailure(head),
              replyFailure(head->error(), head->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
        return;
    case MediaRedirect::NotFound:
    case MediaRedirect::Refused:
        fail(DownloadFailure::NoAudio);
        emit lineChanged(QStringLiteral("获取下载链接失败！"));
        return;
    case MediaRedirect::Audio:
        break;
    }
    startTransfer(verdict.address);
}

void SongFetch::askHqLink()
{
    const QNetworkRequest request = hqLinkRequest();
    whenHostFree(request.url(), [this, request] {
        const DownloadTask &task = this->task();
        qCDebug(quavelTrace) << "hMiusc: " << task.listRow;
        QNetworkReply *reply = m_shared->network->post(request, hqLinkRequestBody(task.id));
        limitAnswerSize(reply);
        waitFor(reply, &SongFetch::takeHqLink);
    });
}

void SongFetch::takeHqLink(QNetworkReply *reply)
{
    const HqLinkAnswer answer = hqLinkAnswer(reply);
    if (answer.link.isEmpty() && answer.failure.transient) {
        retry(answer.failure, DownloadFailure::NoLink);
        return;
    }
    if (!isWebAddress(answer.link)) {
        if (answer.badCertificate)
            fail(DownloadFailure::BadCertificate);
        else if (answer.noVersion)
            fail(DownloadFailure::NoHighQuality);
        else
            fail(answer.link.isEmpty() ? DownloadFailure::NoLink : DownloadFailure::NoAudio);
        return;
    }
    startTransfer(answer.link);
}

void SongFetch::startTransfer(const QString &address)
{
    if (!m_filePrepared) {
        m_waitingAddress = address;
        return;
    }
    const QUrl url(address);
    if (m_shared->backoff.waitMs(url.authority(), m_shared->clock.elapsed()) > 0) {
        whenHostFree(url, [this, address] { startTransfer(address); });
        return;
    }
    DownloadTask &task = this->task();
    // The partial file is made once the answer says it brings the song from its start.
    if (task.heldAudio == 0) {
        task.validator.clear();
        task.audioTotal = -1;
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
    m_tail.clear();
    m_transfer.requestedStart = task.heldAudio;
    m_reply = m_shared->network->get(request);
    // Unbounded, the HTTP client takes in whatever a fast server sends ahead of the writes.
    m_reply->setReadBufferSize(TransferBufferBytes);
    // Only the transfer still running is read: a reply let go may have signals on the way.
    QNetworkReply *reply = m_reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply == m_reply)
            readTransferHead();
    });
    // Until its partial file is made, what comes waits in the reply.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == m_reply && !m_transfer.making)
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

void SongFetch::readTransferHead()
{
    RunningTransfer &transfer = m_transfer;
    if (transfer.headRead)
        return;
    transfer.headRead = true;
    DownloadTask &task = this->task();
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
    if (transfer.bodyUse == BodyUse::FromStart) {
        task.validator = rangeValidator(m_reply->rawHeader("ETag"), m_reply->rawHeader("Last-Modified"));
        makePartialFiles();
    }
}

void SongFetch::makePartialFiles()
{
    m_transfer.making = true;
    auto dropped = std::make_shared<std::atomic_bool>(false);
    m_dropMadeFiles = dropped;
    QNetworkReply *reply = m_reply;
    const auto madeFiles = [this, reply](const MadeFiles &made) {
        if (reply != m_reply)
            return;
        if (std::exchange(m_roomToMake, false))
            task().tagRoom = made.room;
        m_transfer.making = false;
        m_transfer.writeFailed = !made.written;
        if (m_transfer.endedWhileMaking)
            endTransfer();
        else if (m_transfer.writeFailed)
            reply->abort();
        else if (reply->bytesAvailable() > 0)
            storeBody(reply, reply->readAll(), false);
    };
    // The song as this answer tells it, kept beside the partial file, which begins with the room
    // for the tag and so names its song from its first byte on. Made on a worker: creating two
    // files is much of what a short song costs the window. Stopped meanwhile (a cancel), the
    // entry leaves nothing behind.
    const bool roomToMake = m_roomToMake;
    handOver(m_shared->making, this, [task = task(), tags = songTags(), roomToMake, dropped]() mutable {
        if (roomToMake)
            task.tagRoom = tagRoom(tags);
        const bool written = notePartialState(task) && beginPartialFile(task.filePath, task.tagRoom);
        if (dropped->load())
            discardPartialFile(task.filePath);
        return MadeFiles {written, task.tagRoom};
    }, madeFiles);
}

void SongFetch::storeBody(QNetworkReply *reply, const QByteArray &bytes, bool ended)
{
    RunningTransfer &transfer = m_transfer;
    if (transfer.writeFailed || transfer.notAudio
        || (transfer.bodyUse != BodyUse::Append && transfer.bodyUse != BodyUse::FromStart))
        return;
    transfer.bodyBytes += bytes.size();
    DownloadTask &task = this->task();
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
            const EntryTarget target = entryTarget(*m_shared->queue, task, task.folder, *m_shared->savedSongs, extension);
            transfer.writeFailed = !settleAudioFile(task, extension, target.filePath);
            m_shared->queue->setFile(m_index, task.filePath);
        }
        // Audio that takes no tag is saved as served: its room goes now, while it is all the file
        // holds, rather than by moving the whole song once it is complete.
        if (!task.tagRoom.isEmpty() && !isTaggableAudio(chunk)) {
            qCDebug(quavelTrace) << "no MPEG audio, saved without a tag" << task.filePath;
            transfer.writeFailed = transfer.writeFailed || !giveUpTagRoom(task);
        }
    }
    // The last bytes are appended where the song is saved, off the GUI thread, unless the answer
    // turns out not to complete it.
    if (ended && !transfer.writeFailed) {
        m_tail = chunk;
        task.heldAudio += chunk.size();
        return;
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

void SongFetch::takeTransferProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    const BodyUse use = m_transfer.bodyUse;
    // An error page's bytes are no progress: the row keeps its bar for the next attempt.
    if (use != BodyUse::Append && use != BodyUse::FromStart)
        return;
    // A resumed transfer's bar counts what earlier attempts brought too.
    const qint64 before = use == BodyUse::Append ? m_transfer.requestedStart : 0;
    const qint64 total = bytesTotal < 0 ? bytesTotal : before + bytesTotal;
    emit progressChanged(progressWidth(before + bytesReceived, total));
    qCDebug(quavelTrace) << wholeKib(bytesReceived);
}

void SongFetch::endTransfer()
{
    QNetworkReply *reply = m_reply;
    readTransferHead();
    if (m_transfer.making) {
        m_transfer.endedWhileMaking = true;
        return;
    }
    // A body shorter than the bytes its kind is judged by is judged whole; one cut short is not.
    if (reply->error() == QNetworkReply::NoError)
        storeBody(reply, reply->readAll(), true);
    m_reply = nullptr;
    reply->deleteLater();
    m_lastFinished = reply->url();
    noteAnswer(reply);
    finishTransfer(reply);
}

void SongFetch::finishTransfer(QNetworkReply *reply)
{
    DownloadTask &task = this->task();
    const RunningTransfer &transfer = m_transfer;
    if (transfer.writeFailed) {
        fail(writeFailure(task.folder));
        return;
    }
    // Another attempt would bring the same bytes.
    if (transfer.notAudio) {
        fail(DownloadFailure::NotAudio);
        return;
    }
    if (transfer.bodyUse == BodyUse::Restart) {
        retry({true, QByteArray()}, DownloadFailure::CutShort);
        return;
    }
    if (transfer.bodyUse == BodyUse::AllHeld) {
        complete();
        return;
    }
    const TransferFacts facts = transferFacts(reply, transfer.bodyBytes, task.heldAudio, task.audioTotal);
    const TransferVerdict verdict = transferVerdict(facts);
    // Kept for the next attempt, what the partial file is said to hold must be in it.
    if (verdict != TransferVerdict::Complete && !m_tail.isEmpty()
        && !appendToPartialFile(task.filePath, std::exchange(m_tail, QByteArray()))) {
        fail(writeFailure(task.folder));
        return;
    }
    switch (verdict) {
    case TransferVerdict::Complete:
        complete();
        return;
    case TransferVerdict::Transient:
        // Cut short without an error is as transient as a reset.
        retry({true, reply->rawHeader("Retry-After"), isUnreachable(facts.error, facts.status)},
                   transferFailure(facts));
        return;
    case TransferVerdict::Failed:
        break;
    }
    fail(transferFailure(facts));
}

void SongFetch::complete()
{
    m_finishing = true;
    const auto finished = [this](bool written) {
        DownloadTask &task = this->task();
        if (!written) {
            fail(writeFailure(task.folder));
            return;
        }
        // Written once the song is, so a song that fails leaves none; on a worker, for its
        // syncs. The song is saved without its lyrics rather than failed for them.
        if (const QString &lyrics = m_extras->extras().lyrics; !lyrics.isEmpty()) {
            QtConcurrent::run(m_shared->saving, [path = lyricsFilePath(task.filePath), bytes = lyrics.toUtf8()] {
                if (!writeWholeFile(path, bytes))
                    qWarning() << "lyrics not written" << path;
            });
        }
        // The room holds the cover: the queue keeps every task of the batch, and need not keep that.
        task.tagRoom.clear();
        m_shared->savedSongs->noteSaved(task.filePath, identityOf(task));
        task.saved = true;
        emit saved();
    };
    handOver(m_shared->saving, this, [task = task(), tail = std::exchange(m_tail, QByteArray()), tags = songTags(),
                                      writeTags = hostSettings().writeTags] { return finishSong(task, tail, tags, writeTags); },
             finished);
    emit transferEnded();
}

void SongFetch::fail(DownloadFailure failure)
{
    DownloadTask &task = this->task();
    task.failed = true;
    task.tagRoom.clear();
    discardPartialFile(task.filePath);
    emit failed(failure);
}

void SongFetch::retry(const StepFailure &failure, DownloadFailure reason)
{
    DownloadTask &task = this->task();
    const bool pause = failure.unreachable && (!mayRetry(task.attempt) || m_shared->outage);
    if (!failure.transient || (!mayRetry(task.attempt) && !pause)) {
        fail(reason);
        return;
    }
    // A partial file with nothing of the song in it is not worth keeping over the wait; before
    // the file was prepared, what lies there is an earlier run's.
    if (task.heldAudio == 0 && m_filePrepared)
        discardPartialFile(task.filePath);
    if (pause) {
        // Not to blame yet: the manager asks the host whether it is down or only this song
        // goes unanswered.
        m_paused = true;
        m_pauseReason = reason;
        emit paused();
        return;
    }
    const int waitMs = retryWaitMs(task.attempt, hostSettings().retryWaitMs, failure.retryAfter);
    ++task.attempt;
    qCDebug(quavelTrace) << "retry" << task.attempt << "in ms" << waitMs;
    emit attemptChanged(task.attempt);
    m_afterWait = [this] { attempt(); };
    waitForAttempt(waitMs);
}

void SongFetch::waitForAttempt(int waitMs)
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        // A coarse timer may fire 5 % early, before the Retry-After the server asked for.
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, [this] {
            if (const std::function<void()> next = std::exchange(m_afterWait, nullptr))
                next();
        });
    }
    m_timer->start(waitMs);
}

void SongFetch::stop()
{
    m_stopped = true;
    if (m_dropMadeFiles)
        m_dropMadeFiles->store(true);
    if (m_timer)
        m_timer->stop();
    m_afterWait = nullptr;
    for (QNetworkReply *reply : {std::exchange(m_waiting, nullptr), std::exchange(m_reply, nullptr)}) {
        if (!reply)
            continue;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}
