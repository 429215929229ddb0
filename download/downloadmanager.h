// SPDX-License-Identifier: MIT
#pragma once

#include "download/downloadbatch.h"
#include "download/downloadstates.h"
#include "download/downloadtask.h"
#include "download/queuejournal.h"
#include "download/savedsongs.h"
#include "download/songfetch.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVector>

#include <functional>

enum class DownloadFailure;
class QNetworkReply;
class QTimer;
class SavedFolderWatch;

// What the end of a batch came to: its failures (the songs refused while it ran among them) and
// the folders of their logs, and whether its playlist files were written.
struct BatchEnd
{
    int failed = 0;
    QStringList failureFolders;
    bool listed = true;
};
// Counts the ended batch's failures and writes its playlist files into folder; needs no index
// (otherFiles: by download key, the other quality's file of a playlist's song not saved as
// asked), so it runs on a worker.
BatchEnd endedBatchReport(const QVector<DownloadTask> &ended, const QHash<QString, QString> &otherFiles, int refused,
                          const QStringList &refusedFolders, const QString &folder);

// The download driver: the queue, its running entries (up to [download] parallel at once, each a
// SongFetch), what they share, and the saved-song index of the download folder. It knows no list and no widget:
// what the rows, the button and the line under the list should show comes out as signals.
class DownloadManager : public QObject
{
    Q_OBJECT

public:
    // The download button's text while no batch runs.
    static QString idleCounterText() { return QStringLiteral("下载"); }

    explicit DownloadManager(QObject *parent = nullptr);
    // A transfer still running keeps its partial file, to be continued by the next run.
    ~DownloadManager() override;

    // Where the entries that start from now on go; one running keeps its folder.
    void setFolder(const QString &folder);
    const QString &folder() const { return m_folder; }

    // Continues the queue the last run left unfinished, once; the journal is kept from then on.
    void continueSavedQueue();
    // The songs join the queue (a new batch when none runs); songs without an id are refused at
    // once, each marked and named in the folder's failure log.
    void request(const QVector<DownloadTask> &tasks);
    bool isBusy() const { return !m_queue.isEmpty() || m_batchEnding; }
    // Ends the entries' transfers or waits, their partial files kept; nothing is sent or told after.
    void stop();
    // Whether the song waits in the queue or is being fetched, in either quality.
    bool holds(const QString &songId) const { return m_queue.holds(songId); }
    // Takes the song out of the queue, in both qualities, running or waiting: its transfer or wait
    // ends, its partial file goes, nothing is logged, and the batch goes on with the next entry.
    void cancel(const QString &songId);
    // What a row of the song shows of its download, for a list filled now; null: only what the
    // folder holds.
    const DownloadRowState *stateOf(const QString &songId) const { return m_states.stateOf(songId); }

    // The download folder is followed: looked at on a worker the first time, and again whenever
    // its files change. What the looks find comes to savedSongsChanged().
    void lookAtFolder();
    // Whether the download folder's first look has landed and no other is on its way, so the
    // queries below tell all.
    bool isFolderRead() const;
    // Runs then once the download folder's first look has landed (at once when it has), or with
    // fresh once no look is on its way either; never when context has gone by then.
    void whenFolderRead(QObject *context, std::function<void()> then, bool fresh = false);
    // The index of the download folders as they are watched.
    const SavedFolderWatch *savedFolders() const { return m_savedFolders; }
    // A file of the folder that holds the song, high quality first; empty when none.
    QString savedFileOf(const QString &songId);
    // Whether the folder holds the song: by its tag, or as a song saved without one under its name.
    bool holdsSavedSong(const QString &songId, const QString &name, const QStringList &artistNames) const;

signals:
    // What the song's row shows: the bar's width (ProgressRole), the attempt waited for or running
    // after the first (RetryRole, 0 for none), and why it failed (FailureRole, empty for none).
    void progressChanged(const QString &key, const QVariant &width);
    void retryChanged(const QString &key, int attempt);
    // Whether the song waits in the queue for its first attempt (QueuedRole).
    void queuedChanged(const QString &key, bool queued);
    void failureChanged(const QString &key, const QString &reason);
    // The download button's text: "3/12" while a batch runs, idleCounterText() once it ended.
    void counterChanged(const QString &text);
    // A new batch begins: the line's count of the last batch's failures has had its day.
    void batchStarted();
    // The line under the list; failuresTold also names the folders of the failure logs.
    void lineChanged(const QString &text);
    // The line need no longer say text: cleared, unless it says something else by now.
    void lineWithdrawn(const QString &text);
    void failuresTold(const QString &text, const QString &toolTip);
    // A look at the download folder has landed: the rows of these songs may show another saved
    // mark now; everyRow, every row may (the first look, or a file saved without a tag changed).
    void savedSongsChanged(const QStringList &songIds, bool everyRow);

private:
    void refuse(const QVector<DownloadTask> &tasks, bool batchRuns);
    // Starts waiting entries while fewer than parallel run and the queue is not paused.
    void fill();
    // An entry's start: a song already saved ends at once (false); else its file is fixed and
    // its fetch begins.
    bool startEntry(int index);
    // The entry goes to its target: saved already, it ends (false); else its fetch begins.
    bool placeEntry(int index, const EntryTarget &target);
    void takeSaved(SongFetch *fetch);
    void takeFailure(SongFetch *fetch, DownloadFailure failure);
    // The entry has ended: the counter, or the batch's end.
    void finishEntry(int index);
    // An entry's last attempt got no answer: the host itself is asked whether it is down.
    void pauseQueue(SongFetch *fetch);
    // A HEAD on the root of the host in question, sent unless one is on the way.
    void probeHost();
    // Answered, the host is up: a pause ends, and entries waiting for the verdict fail as songs.
    // Not answered, the queue waits and asks again after the next outage wait.
    void takeProbeAnswer(QNetworkReply *probe);
    // Its answer, if any, is no longer waited for.
    void dropProbe();
    // The host answered, or an entry ended: the pause, if any, is over and the queue goes on.
    void endOutage();
    void dropFetch(int index);
    // The running entries that still fetch, not those being saved.
    int transferCount() const;
    // The last entry has ended: the playlist files are written on a worker, and then the batch
    // is over (takeBatchEnd).
    void endBatch();
    void takeBatchEnd(const BatchEnd &end);
    // What the rows of the songs just asked for show, told a slice per event.
    void tellRows();
    // Whether the event's slice of a request, or of what runs from the event loop, is spent.
    bool sliceOver();
    // What is left of a request, and of the songs saved already it starts, goes on at the next.
    void nextSlice();
    // The file of the folder that holds the entry's song in the quality it was not asked in; empty
    // when none does.
    QString otherQualityFile(const DownloadTask &task) const;
    // What the rows are told, kept for the lists filled later.
    void setFailure(const DownloadTask &task, const QString &reason);
    void setProgress(const DownloadTask &task, const QVariant &width);
    void setAttempt(const DownloadTask &task, int attempt);
    void setQueued(const DownloadTask &task, bool queued);
    // Saved or cancelled: the rows show what the folder holds of the song.
    void forgetState(const DownloadTask &task, const QVariant &width);

    // The one file as it is now, before the watch tells of it.
    void recheckFile(const QString &path);
    // A look at a followed folder has landed.
    void takeFolderRead(const QString &folderKey, const QStringList &changedSongs, bool untaggedChanged);

    QString m_folder;
    DownloadBatch m_queue;
    DownloadStates m_states;
    SavedFolderWatch *m_savedFolders = nullptr;
    SavedSongIndex &m_savedSongs;
    struct FolderWait
    {
        QPointer<QObject> context;
        std::function<void()> then;
    };
    QVector<FolderWait> m_folderWaits;
    // The queue's start waits for the folder's first look.
    bool m_fillWaits = false;
    // Started entries whose saved file changed before the watch told: they wait for a look.
    QSet<int> m_awaitingLook;
    // The event's slice began then; while m_sliceShared, a request or the slice timer runs, and
    // fill() and tellRows() spend what is left of its slice rather than begin their own.
    QElapsedTimer m_sliceClock;
    QTimer *m_sliceTimer = nullptr;
    bool m_sliceShared = false;
    // The keys whose rows are still to hear what a request made of them, and how many have.
    QStringList m_rowsToTell;
    int m_toldRows = 0;
    bool m_tellPosted = false;
    // fill() runs, and the counter is told once it returns; the rest of it waits for an event.
    bool m_filling = false;
    bool m_counterDue = false;
    bool m_fillPosted = false;
    // The ended batch's playlist files are being written; requests meanwhile wait for it.
    bool m_batchEnding = false;
    QVector<QVector<DownloadTask>> m_requestsAfterEnd;
    // One network manager for every download (made at the first), so that connections are
    // reused; never the window's.
    FetchShared m_shared;
    // The running entries by their place in the queue.
    QMap<int, SongFetch *> m_fetches;
    // The waits of the pause the queue is in since its host was last reached; 0 for none. The
    // manager's own probe asks the host, never an entry's attempt.
    int m_outageWaits = 0;
    QTimer *m_outageTimer = nullptr;
    QUrl m_probeUrl;
    QNetworkReply *m_hostProbe = nullptr;
    // Songs refused while the batch ran, for its end's count of failures, and their folders.
    int m_refused = 0;
    QStringList m_refusedFolders;
    bool m_stopped = false;
    // The queue on disk, so that a next run continues it.
    QueueJournal m_journal;
};
