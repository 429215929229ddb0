// SPDX-License-Identifier: MIT
#pragma once

#include "download/downloadtask.h"
#include "download/fetchshared.h"

#include <QObject>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

enum class DownloadFailure;
class ExtrasFetch;
struct HeldPartial;
class QNetworkReply;
class QThreadPool;
class QTimer;
struct SongTags;
struct StepFailure;

// One running entry of the queue: its address wait, its GET, its retry wait, until it ends saved
// or failed. Its task stays in the queue, which keeps its place while it runs.
class SongFetch : public QObject
{
    Q_OBJECT

public:
    SongFetch(FetchShared *shared, int index, QObject *parent = nullptr);
    // Whatever still runs ends, its partial file kept.
    ~SongFetch() override;

    int index() const { return m_index; }
    // The cover and lyrics asked for, and beside them the first attempt; the file, its tag's room
    // and what an earlier run left of it once they are in.
    void begin();
    // Ends the transfer or wait, the partial file kept; nothing is told after.
    void stop();
    // It waits with the queue for the host to answer again.
    bool isPaused() const { return m_paused; }
    // All its bytes are in; it is being tagged and saved, and needs the network no more.
    bool isFinishing() const { return m_finishing; }
    // The address of the request its last attempt got no answer to.
    const QUrl &unansweredUrl() const { return m_lastFinished; }
    // The host answers others: the paused song fails for what its last attempt met.
    void giveUp();
    // The host answered: the song gets all its attempts anew, once. The host may have come back
    // only after its last attempt; unanswered a second time, it counts as unanswered itself.
    bool triedSinceHostAnswered() const { return m_triedSinceHostAnswered; }
    void tryAgainSinceHostAnswered();

signals:
    void progressChanged(const QVariant &width);
    void attemptChanged(int attempt);
    // The host could not be reached, on the last attempt or while the queue waits for it.
    void paused();
    // The song's bytes are all in: its place in the transfers is free for the next song while
    // it is tagged and saved. saved() or failed() follows.
    void transferEnded();
    void saved();
    void failed(DownloadFailure failure);
    void lineChanged(const QString &text);

private:
    DownloadTask &task();
    // The tag of the song with what the extras brought.
    SongTags songTags();
    // The room for the tag, now that its cover and lyrics are known, and what an earlier run
    // left of the song, made with this room or with one of its own: read on a worker, and the
    // transfer waits for them.
    void prepareFile();
    void takePreparedFile(const QByteArray &room, const QByteArray &chosenRoom, const HeldPartial &held);
    // The address that came while the file was prepared: its transfer starts now.
    void startWaitingTransfer();
    void attempt();
    // Runs send at once, or once the host of url no longer asks to be left alone.
    void whenHostFree(const QUrl &url, std::function<void()> send);
    void askRedirect();
    void takeRedirect(QNetworkReply *head);
    void askHqLink();
    void takeHqLink(QNetworkReply *reply);
    // The reply the entry waits for; finished() hands it to answered once, unless it was dropped.
    void waitFor(QNetworkReply *reply, void (SongFetch::*answered)(QNetworkReply *));
    // A 429 or 503 with Retry-After holds its host for every entry.
    void noteAnswer(const QNetworkReply *reply);
    void startTransfer(const QString &address);
    // The running GET's status and Content-Range decide what its body is for.
    void readTransferHead();
    // The partial file and its state, for an answer that brings the song from its start.
    void makePartialFiles();
    void takeTransferProgress(qint64 bytesReceived, qint64 bytesTotal);
    void endTransfer();
    // Waits for the next attempt when the failure is transient and attempts are left; pauses
    // with the queue when the host could not be reached on the last one or the queue waits; else fails.
    void retry(const StepFailure &failure, DownloadFailure reason);
    void waitForAttempt(int waitMs);
    // Writes the body's bytes; its first ones wait until its kind is judged (ended: it was
    // judged by what came), which names the file and keeps or drops the room for the tag.
    void storeBody(QNetworkReply *reply, const QByteArray &bytes, bool ended);
    void finishTransfer(QNetworkReply *reply);
    // Tags the whole song and gives it its name.
    void complete();
    void fail(DownloadFailure failure);

    FetchShared *m_shared;
    int m_index;
    ExtrasFetch *m_extras = nullptr;
    bool m_filePrepared = false;
    // The room for the tag is yet to be made, with the partial file.
    bool m_roomToMake = false;
    // The audio address that waits for the extras before its transfer starts.
    QString m_waitingAddress;
    // The HEAD or link proxy answer the entry waits for, or its running GET; null for none.
    QNetworkReply *m_waiting = nullptr;
    QNetworkReply *m_reply = nullptr;
    // The wait before the next attempt, or before a request to a host that asked for a pause.
    QTimer *m_timer = nullptr;
    std::function<void()> m_afterWait;
    RunningTransfer m_transfer;
    // The bytes that came with the end of the answer, appended where the song is saved.
    QByteArray m_tail;
    // Set when the entry stops: partial files made after that are removed.
    std::shared_ptr<std::atomic_bool> m_dropMadeFiles;
    bool m_paused = false;
    // Stopped: what its workers bring is not taken.
    bool m_stopped = false;
    bool m_finishing = false;
    bool m_triedSinceHostAnswered = false;
    // The address of the request that finished last, answered or not.
    QUrl m_lastFinished;
    DownloadFailure m_pauseReason{};
};
