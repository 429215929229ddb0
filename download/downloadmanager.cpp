// SPDX-License-Identifier: MIT
#include "download/downloadmanager.h"

#include "download/attemptplan.h"
#include "download/audioformat.h"
#include "download/downloadfailure.h"
#include "download/downloadfiles.h"
#include "download/entryextras.h"
#include "download/playlistfile.h"
#include "download/progresswidth.h"
#include "download/savedfolderwatch.h"
#include "download/songtags.h"
#include "service/hostsettings.h"
#include "service/serviceaddress.h"
#include "service/songjson.h"
#include "service/trace.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {
const QString OutageLine = QStringLiteral("无法连接音乐服务，恢复后继续下载");
// How long an event may spend on a batch of thousands before the rest waits for the next one.
constexpr int SliceMs = 5;
} // namespace

DownloadManager::DownloadManager(QObject *parent)
    : QObject(parent)
    , m_folder(defaultDownloadFolder())
    , m_savedFolders(new SavedFolderWatch(readSongIdentity, this))
    , m_savedSongs(m_savedFolders->index())
{
    connect(m_savedFolders, &SavedFolderWatch::folderRead, this, &DownloadManager::takeFolderRead);
    m_shared.queue = &m_queue;
    m_shared.savedSongs = &m_savedSongs;
    m_shared.covers = new BatchCovers(this);
    m_shared.clock.start();
    // Their threads come at the first song fetched. Destroyed with the manager, each first lets
    // its files be finished, so that none is left half made or half renamed.
    m_shared.making = new QThreadPool(this);
    m_shared.making->setMaxThreadCount(MaxParallelDownloads);
    m_shared.saving = new QThreadPool(this);
    m_shared.saving->setMaxThreadCount(MaxParallelDownloads);
}

DownloadManager::~DownloadManager()
{
    stop();
}

void DownloadManager::setFolder(const QString &folder)
{
    if (savedFileKey(folder) == savedFileKey(m_folder))
        return;
    // Its look, if any, is of no use now, unless entries running there need its names.
    const QString left = std::exchange(m_folder, folder);
    const QVector<int> running = m_queue.running();
    const QString leftKey = savedFileKey(left);
    if (std::none_of(running.cbegin(), running.cend(),
                     [&](int index) { return savedFileKey(m_queue.task(index).folder) == leftKey; }))
        m_savedFolders->release(left);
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
    if (m_queue.isEmpty()) {
        endBatch();
        return;
    }
    emit lineChanged(QStringLiteral("继续上次未完成的下载：%1 首").arg(saved.pendingCount()));
    lookAtFolder();
    emit counterChanged(m_queue.counterText());
    fill();
}

void DownloadManager::request(const QVector<DownloadTask> &tasks)
{
    // What the request starts shares its slice of the event.
    m_sliceClock.start();
    continueSavedQueue();
    // The batch's end is being written: this request begins the next batch once it is.
    if (m_batchEnding) {
        m_requestsAfterEnd.append(tasks);
        return;
    }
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
    // Asked for again, a failed song loses its mark; the rows hear of it in slices.
    for (const DownloadTask &task : qAsConst(asked)) {
        const QString key = downloadKey(task.id, task.highQuality);
        const DownloadRowState *state = m_states.stateOfKey(key);
        if (state && !state->failure.isEmpty()) {
            m_states.setFailure(key, QString());
            m_rowsToTell.append(key);
        }
    }
    // The songs added wait; those already waiting or fetched keep what they show.
    for (auto task = m_queue.tasks().cend() - added; task != m_queue.tasks().cend(); ++task) {
        const QString key = downloadKey(task->id, task->highQuality);
        // Until its first bytes, a list filled meanwhile shows what the folder holds of the song.
        m_states.setProgress(key, QVariant());
        m_states.setQueued(key, true);
        m_rowsToTell.append(key);
    }
    if (idle) {
        emit batchStarted();
        lookAtFolder();
    }
    emit counterChanged(m_queue.counterText());
    // The fetches first: what a waiting row shows can wait a few slices.
    const bool outer = !std::exchange(m_sliceShared, true);
    fill();
    tellRows();
    m_sliceShared = !outer;
}

void DownloadManager::nextSlice()
{
    // A timer, not a posted call: posted calls run back to back in one go, so only a timer
    // lets the window paint and take input between two slices.
    if (!m_sliceTimer) {
        m_sliceTimer = new QTimer(this);
        m_sliceTimer->setSingleShot(true);
        m_sliceTimer->setInterval(0);
        connect(m_sliceTimer, &QTimer::timeout, this, [this] {
            m_sliceClock.start();
            const bool outer = !std::exchange(m_sliceShared, true);
            if (std::exchange(m_fillPosted, false))
                fill();
            if (std::exchange(m_tellPosted, false))
                tellRows();
            m_sliceShared = !outer;
        });
    }
    if (!m_sliceTimer->isActive())
        m_sliceTimer->start();
}

bool DownloadManager::sliceOver()
{
    return m_sliceClock.hasExpired(SliceMs);
}

void DownloadManager::tellRows()
{
    if (!m_sliceShared)
        m_sliceClock.start();
    while (m_toldRows < m_rowsToTell.size()) {
        if (sliceOver()) {
            // The rest from the event loop, so that a request of thousands never holds the window.
            m_tellPosted = true;
            nextSlice();
            return;
        }
        // What the row shows now: an entry started meanwhile has told its own state already.
        const QString &key = m_rowsToTell.at(m_toldRows++);
        if (const DownloadRowState *state = m_states.stateOfKey(key)) {
            emit failureChanged(key, state->failure);
            emit queuedChanged(key, state->queued);
        }
    }
    m_rowsToTell.clear();
    m_toldRows = 0;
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

void DownloadManager::fill()
{
    // Where an entry goes depends on what the folder holds: not before its first look.
    if (!m_savedFolders->knows(m_folder) && m_queue.hasWaiting() && !m_stopped) {
        lookAtFolder();
        if (!std::exchange(m_fillWaits, true))
            whenFolderRead(this, [this] {
                m_fillWaits = false;
                fill();
            });
        return;
    }
    // Songs saved already end at once, thousands in a row: a slice at a time, the counter once after each.
    const bool outer = !std::exchange(m_filling, true);
    if (outer && !m_sliceShared)
        m_sliceClock.start();
    // At least one entry a call, however much of its slice the request took.
    bool started = false;
    while (!m_stopped && !m_shared.outage && transferCount() < hostSettings().parallel && m_queue.hasWaiting()) {
        if (std::exchange(started, true) && sliceOver()) {
            m_fillPosted = true;
            nextSlice();
            break;
        }
        const int index = m_queue.start();
        if (!startEntry(index))
            finishEntry(index);
    }
    if (!outer)
        return;
    m_filling = false;
    if (std::exchange(m_counterDue, false) && !m_queue.isEmpty())
        emit counterChanged(m_queue.counterText());
}

int DownloadManager::transferCount() const
{
    return int(std::count_if(m_fetches.cbegin(), m_fetches.cend(), [](const SongFetch *fetch) { return !fetch->isFinishing(); }));
}

bool DownloadManager::startEntry(int index)
{
    DownloadTask &task = m_queue.task(index);
    // One the last run had started goes on in its folder, where its partial file is.
    if (task.folder.isEmpty())
        task.folder = m_folder;
    setQueued(task, false);
    // Fixed now, while the entries before it run: a namesake started later takes the other name.
    const EntryTarget target = entryTarget(m_queue, task, task.folder, m_savedSongs);
    // The folder's watch has not told yet of a file deleted, renamed or changed since: the
    // entry waits for a look at its folder, which tells where the song is now.
    if (target.saved && !m_savedSongs.isUnchanged(target.filePath)) {
        recheckFile(target.filePath);
        if (savedFileKey(task.folder) == savedFileKey(m_folder)) {
            m_awaitingLook.insert(index);
            m_savedFolders->lookNow(m_folder);
            const int ticket = m_queue.ticket();
            whenFolderRead(
                this,
                [this, index, ticket] {
                    if (m_stopped || ticket != m_queue.ticket() || !m_awaitingLook.remove(index))
                        return;
                    if (!placeEntry(index, entryTarget(m_queue, m_queue.task(index), m_queue.task(index).folder, m_savedSongs)))
                        finishEntry(index);
                    fill();
                },
                true);
            return true;
        }
        return placeEntry(index, entryTarget(m_queue, task, task.folder, m_savedSongs));
    }
    return placeEntry(index, target);
}

bool DownloadManager::placeEntry(int index, const EntryTarget &target)
{
    DownloadTask &task = m_queue.task(index);
    m_queue.setFile(index, target.filePath);
    if (target.saved) {
        // A run killed between the rename and the state's removal left the state behind.
        discardPartialState(target.filePath);
        task.saved = true;
        m_journal.append(journalEnded(task));
        forgetState(task, ProgressBarWidth);
        qCDebug(quavelTrace) << "already saved" << task.filePath;
        return false;
    }
    // Made at the first song fetched, not with the window, and kept for every one after it.
    if (!m_shared.network)
        m_shared.network = new QNetworkAccessManager(this);
    m_journal.append(journalStarted(task));
    auto *fetch = new SongFetch(&m_shared, index, this);
    m_fetches.insert(index, fetch);
    connect(fetch, &SongFetch::progressChanged, this,
            [this, fetch](const QVariant &width) { setProgress(m_queue.task(fetch->index()), width); });
    connect(fetch, &SongFetch::attemptChanged, this,
            [this, fetch](int attempt) { setAttempt(m_queue.task(fetch->index()), attempt); });
    connect(fetch, &SongFetch::lineChanged, this, &DownloadManager::lineChanged);
    connect(fetch, &SongFetch::paused, this, [this, fetch] { pauseQueue(fetch); });
    // Queued: the next song starts after the handler of the last byte has returned.
    connect(fetch, &SongFetch::transferEnded, this, &DownloadManager::fill, Qt::QueuedConnection);
    connect(fetch, &SongFetch::saved, this, [this, fetch] { takeSaved(fetch); });
    connect(fetch, &SongFetch::failed, this, [this, fetch](DownloadFailure failure) { takeFailure(fetch, failure); });
    fetch->begin();
    return true;
}

void DownloadManager::takeSaved(SongFetch *fetch)
{
    const int index = fetch->index();
    endOutage();
    dropFetch(index);
    const DownloadTask &task = m_queue.task(index);
    m_journal.append(journalEnded(task));
    forgetState(task, ProgressBarWidth);
    qCDebug(quavelTrace) << "download Complate" << index;
    finishEntry(index);
    fill();
}

void DownloadManager::takeFailure(SongFetch *fetch, DownloadFailure failure)
{
    const int index = fetch->index();
    endOutage();
    dropFetch(index);
    const DownloadTask &task = m_queue.task(index);
    m_journal.append(journalEnded(task));
    appendFailureLog(task.folder, task.name);
    // A file of the other quality stays saved, and its row says so beside the failure.
    setProgress(task, otherQualityFile(task).isEmpty() ? ProgressNone : ProgressBarWidth);
    setAttempt(task, 0);
    setFailure(task, failureReasonText(failure));
    // The batch moves on from the event loop, after the function that failed it has returned, as
    // after a transfer's finished(); unless that batch has ended meanwhile.
    const int ticket = m_queue.ticket();
    QMetaObject::invokeMethod(
        this,
        [this, ticket, index] {
            if (m_stopped || m_queue.isEmpty() || ticket != m_queue.ticket())
                return;
            qCDebug(quavelTrace) << "download Complate" << index;
            finishEntry(index);
            fill();
        },
        Qt::QueuedConnection);
}

void DownloadManager::finishEntry(int index)
{
    m_queue.end(index);
    if (m_queue.isEmpty())
        endBatch();
    else if (m_filling)
        m_counterDue = true;
    else
        emit counterChanged(m_queue.counterText());
}

void DownloadManager::dropFetch(int index)
{
    SongFetch *fetch = m_fetches.take(index);
    if (!fetch)
        return;
    fetch->stop();
    fetch->deleteLater();
}

void DownloadManager::pauseQueue(SongFetch *fetch)
{
    // While the queue waits, the probe asks for every entry; one already on the way judges this one too.
    if (m_outageWaits > 0 || m_hostProbe)
        return;
    m_probeUrl = hostProbeUrl(fetch->unansweredUrl());
    probeHost();
}

void DownloadManager::probeHost()
{
    if (m_hostProbe || m_stopped)
        return;
    qCDebug(quavelTrace) << "asking the host" << m_probeUrl.toString();
    m_hostProbe = m_shared.network->head(plainRequest(m_probeUrl));
    QNetworkReply *probe = m_hostProbe;
    connect(probe, &QNetworkReply::finished, this, [this, probe] {
        probe->deleteLater();
        if (probe != m_hostProbe)
            return;
        m_hostProbe = nullptr;
        takeProbeAnswer(probe);
    });
}

void DownloadManager::takeProbeAnswer(QNetworkReply *probe)
{
    const int status = probe->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (hostAnswered(probe->error(), status)) {
        qCDebug(quavelTrace) << "host answered" << status;
        if (m_outageWaits > 0) {
            endOutage();
            return;
        }
        // Up, yet it left these songs unanswered: each gets its attempts once more, as the host
        // may have come back only after its last one; a song unanswered again fails as a song,
        // and the queue goes on.
        const QString host = m_probeUrl.authority();
        SongFetch *next = nullptr;
        for (SongFetch *fetch : m_fetches.values()) {
            if (!fetch->isPaused())
                continue;
            if (fetch->unansweredUrl().authority() != host) {
                if (!next)
                    next = fetch;
            } else if (fetch->triedSinceHostAnswered()) {
                fetch->giveUp();
            } else {
                fetch->tryAgainSinceHostAnswered();
            }
        }
        // One that went unanswered by another host has that host asked.
        if (next)
            pauseQueue(next);
        return;
    }
    // None waits for the host any more: nothing holds the queue.
    if (std::none_of(m_fetches.cbegin(), m_fetches.cend(), [](const SongFetch *fetch) { return fetch->isPaused(); })) {
        endOutage();
        fill();
        return;
    }
    ++m_outageWaits;
    const int waitMs = outageWaitMs(m_outageWaits, hostSettings().outageWaitMs);
    qCDebug(quavelTrace) << "unreachable, asked again in ms" << waitMs;
    if (m_outageWaits == 1) {
        m_shared.outage = true;
        emit lineChanged(OutageLine);
    }
    if (!m_outageTimer) {
        m_outageTimer = new QTimer(this);
        m_outageTimer->setSingleShot(true);
        connect(m_outageTimer, &QTimer::timeout, this, &DownloadManager::probeHost);
    }
    m_outageTimer->start(waitMs);
}

void DownloadManager::endOutage()
{
    if (std::exchange(m_outageWaits, 0) == 0)
        return;
    m_shared.outage = false;
    m_outageTimer->stop();
    // An entry got its answer meanwhile: what the probe on the way brings is stale.
    dropProbe();
    emit lineWithdrawn(OutageLine);
    // The entries that waited with the queue get all their attempts anew; one that again gets no
    // answer has the host asked anew.
    for (SongFetch *fetch : m_fetches.values()) {
        if (fetch->isPaused())
            fetch->tryAgainSinceHostAnswered();
    }
    QMetaObject::invokeMethod(this, [this] { fill(); }, Qt::QueuedConnection);
}

void DownloadManager::stop()
{
    m_stopped = true;
    for (SongFetch *fetch : qAsConst(m_fetches))
        fetch->stop();
    if (m_outageTimer)
        m_outageTimer->stop();
    dropProbe();
}

void DownloadManager::dropProbe()
{
    QNetworkReply *probe = std::exchange(m_hostProbe, nullptr);
    if (!probe)
        return;
    disconnect(probe, nullptr, this, nullptr);
    probe->abort();
    probe->deleteLater();
}

void DownloadManager::cancel(const QString &songId)
{
    if (!m_queue.holds(songId))
        return;
    qCDebug(quavelTrace) << "cancelled" << songId;
    QVector<DownloadTask> cancelled;
    QVector<int> running;
    for (const int index : m_queue.runningOf(songId)) {
        const DownloadTask &task = m_queue.task(index);
        m_awaitingLook.remove(index);
        // A failed entry has ended already; the batch moves on from it by itself. One whose bytes
        // are all in is being saved, and ends saved.
        const SongFetch *fetch = m_fetches.value(index);
        if (task.failed || task.saved || (fetch && fetch->isFinishing()))
            continue;
        dropFetch(index);
        discardPartialFile(task.filePath);
        // Its name is free again for the songs after it.
        m_queue.releaseFile(index);
        cancelled.append(task);
        running.append(index);
    }
    cancelled += m_queue.cancelWaiting(songId);
    for (const DownloadTask &task : qAsConst(cancelled)) {
        m_journal.append(journalEnded(task));
        setQueued(task, false);
        setAttempt(task, 0);
        setFailure(task, QString());
        forgetState(task, holdsSavedSong(task.id, task.name, task.artistNames) ? ProgressBarWidth : ProgressNone);
    }
    for (const int index : qAsConst(running))
        m_queue.end(index);
    // The queue waited for the host for none but the songs cancelled; while others run, the next
    // ask of the host tells.
    if (m_fetches.isEmpty())
        endOutage();
    if (m_queue.isEmpty()) {
        if (!cancelled.isEmpty())
            endBatch();
        return;
    }
    emit counterChanged(m_queue.counterText());
    fill();
}

void DownloadManager::endBatch()
{
    m_batchEnding = true;
    m_counterDue = false;
    const QVector<DownloadTask> ended = m_queue.endedBatch();
    // A song of a playlist not saved in the quality asked is listed with its file of the other,
    // which only the index tells; the rest needs no index and is done on a worker.
    QHash<QString, QString> otherFiles;
    for (const DownloadTask &task : ended) {
        if (!task.playlist.isEmpty() && !task.saved) {
            const QString other = otherQualityFile(task);
            if (!other.isEmpty())
                otherFiles.insert(downloadKey(task.id, task.highQuality), other);
        }
    }
    const int refused = std::exchange(m_refused, 0);
    const QStringList refusedFolders = std::exchange(m_refusedFolders, {});
    const QString folder = m_folder;
    // Without a playlist file to write, the batch ends here and now, within the event that ended it.
    if (std::none_of(ended.cbegin(), ended.cend(), [](const DownloadTask &task) { return !task.playlist.isEmpty(); })) {
        takeBatchEnd(endedBatchReport(ended, otherFiles, refused, refusedFolders, folder));
        return;
    }

    QFutureInterface<BatchEnd> promise;
    promise.reportStarted();
    auto *waiting = new QFutureWatcher<BatchEnd>(this);
    connect(waiting, &QFutureWatcherBase::finished, this, [this, waiting] {
        waiting->deleteLater();
        takeBatchEnd(waiting->result());
    });
    waiting->setFuture(promise.future());
    QThreadPool::globalInstance()->start([promise, ended, otherFiles, refused, refusedFolders, folder]() mutable {
        promise.reportResult(endedBatchReport(ended, otherFiles, refused, refusedFolders, folder));
        promise.reportFinished();
    });
}

void DownloadManager::takeBatchEnd(const BatchEnd &end)
{
    // Nothing is told after a stop; the journal still holds the batch, whose end the next run writes.
    if (m_stopped)
        return;
    m_batchEnding = false;
    emit counterChanged(idleCounterText());
    // Covers are fetched once per address in a batch; the next batch asks again.
    m_shared.covers->clear();
    if (end.failed > 0)
        emit failuresTold(batchEndMessage(end.failed), batchEndToolTip(end.failureFolders));
    else if (!end.listed)
        emit lineChanged(QStringLiteral("保存歌单文件失败！"));
    // Only once its playlist files are written: a kill before leaves them to the next run.
    m_journal.append(journalBatchEnded());
    for (const QVector<DownloadTask> &tasks : std::exchange(m_requestsAfterEnd, {}))
        request(tasks);
}

void DownloadManager::lookAtFolder()
{
    m_savedFolders->follow(m_folder);
}

bool DownloadManager::isFolderRead() const
{
    return m_savedFolders->knows(m_folder) && !m_savedFolders->isLooking(m_folder);
}

void DownloadManager::whenFolderRead(QObject *context, std::function<void()> then, bool fresh)
{
    lookAtFolder();
    // Fresh: a look on its way, begun for a change seen, is waited for too.
    if (fresh ? isFolderRead() : m_savedFolders->knows(m_folder)) {
        then();
        return;
    }
    m_folderWaits.append({context, std::move(then)});
}

void DownloadManager::takeFolderRead(const QString &folderKey, const QStringList &changedSongs, bool untaggedChanged)
{
    if (folderKey != savedFileKey(m_folder))
        return;
    emit savedSongsChanged(changedSongs, untaggedChanged);
    // Those that waited for the folder in use: a wait from before a folder change waits for the new one.
    for (const FolderWait &wait : std::exchange(m_folderWaits, {})) {
        if (wait.context)
            wait.then();
    }
}

QString DownloadManager::otherQualityFile(const DownloadTask &task) const
{
    DownloadTask other = task;
    other.highQuality = !task.highQuality;
    return m_savedSongs.fileOfSong(task.folder.isEmpty() ? m_folder : task.folder, other);
}

QString DownloadManager::savedFileOf(const QString &songId)
{
    const QString file = m_savedSongs.anyFileOfSong(m_folder, songId);
    // Deleted or changed before the watch told: that one file is looked at again.
    if (file.isEmpty() || m_savedSongs.isUnchanged(file))
        return file;
    recheckFile(file);
    return m_savedSongs.anyFileOfSong(m_folder, songId);
}

void DownloadManager::recheckFile(const QString &path)
{
    const QStringList changed = m_savedSongs.recheck(path, readSongIdentity);
    // The look the watch makes of it will find the index as it is now: the rows hear of it here.
    if (!changed.isEmpty() && savedFileKey(QFileInfo(path).path()) == savedFileKey(m_folder))
        emit savedSongsChanged(changed, false);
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

BatchEnd endedBatchReport(const QVector<DownloadTask> &ended, const QHash<QString, QString> &otherFiles, int refused,
                          const QStringList &refusedFolders, const QString &folder)
{
    // A song asked for again after it failed counts by its last attempt.
    QHash<QString, const DownloadTask *> last;
    for (const DownloadTask &task : ended)
        last.insert(downloadKey(task.id, task.highQuality), &task);
    // Songs refused while it ran, for want of an id, failed with it.
    BatchEnd end;
    end.failed = refused;
    end.failureFolders = refusedFolders;
    for (const DownloadTask *task : qAsConst(last)) {
        if (!task->failed)
            continue;
        ++end.failed;
        if (!end.failureFolders.contains(task->folder))
            end.failureFolders.append(task->folder);
    }
    QVector<const DownloadTask *> tasks = last.values().toVector();
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const DownloadTask *a, const DownloadTask *b) { return a->listRow < b->listRow; });
    const QDir playlistFolder(QFileInfo(folder).absoluteFilePath());
    QHash<QString, QVector<PlaylistFileEntry>> playlists;
    for (const DownloadTask *task : qAsConst(tasks)) {
        if (task->playlist.isEmpty())
            continue;
        QVector<PlaylistFileEntry> &entries = playlists[task->playlist];
        // A song not saved in the quality asked is listed with its file of the other, if any.
        const QString file = task->saved ? task->filePath : otherFiles.value(downloadKey(task->id, task->highQuality));
        if (!file.isEmpty()) {
            // Most are in the folder itself, by the very text of its path: no path to resolve.
            const QString name = file.startsWith(folder) && file.indexOf(QLatin1Char('/'), folder.size()) < 0
                ? file.mid(folder.size())
                : playlistFolder.relativeFilePath(QFileInfo(file).absoluteFilePath());
            entries.append({durationSeconds(task->duration), task->artists, task->name, name});
        }
    }
    for (auto playlist = playlists.cbegin(); playlist != playlists.cend(); ++playlist) {
        if (!writePlaylistFile(folder, playlist.key(), playlist.value())) {
            qWarning() << "playlist file not written" << playlist.key();
            end.listed = false;
        }
    }
    return end;
}
