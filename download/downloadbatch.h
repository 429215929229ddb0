// SPDX-License-Identifier: MIT
#pragma once

#include "download/downloadtask.h"

#include <QHash>
#include <QString>
#include <QVector>

// The download queue: the songs asked for since it was last empty, in the order asked. Entries
// start in that order, several may run at once, and they end in any order. Further requests join
// its end while it runs; it empties when its last entry has ended, and the next request begins a
// new batch with a new ticket.
class DownloadBatch
{
public:
    // No entry is waiting or running.
    bool isEmpty() const { return m_tasks.isEmpty(); }
    // Appends the tasks that are not already waiting or running (the same song in the same
    // quality), in their order; an entry that has ended may be asked for again. Returns how
    // many were added. Into an empty queue they begin a new batch with the next ticket.
    int append(const QVector<DownloadTask> &tasks);
    // What the last run left, into an empty queue as a new batch: the first ended entries, ended
    // as they did, and the rest still to come; with none to come, the ended batch.
    void resume(const QVector<DownloadTask> &tasks, int ended);
    // Whether an entry waits for its start.
    bool hasWaiting() const { return m_started < m_tasks.size(); }
    // The first waiting entry starts: its index, which stays its own until the batch ends.
    int start();
    // The started entry has ended (saved, failed or cancelled). When it was the last, the queue
    // is empty now and its entries are the ended batch.
    void end(int index);
    // The entries started and not ended, in the order they started.
    QVector<int> running() const;
    // Whether the song waits or is being fetched, in either quality; an entry that has ended,
    // failed or was found saved is not.
    bool holds(const QString &songId) const;
    // Ends the song's waiting entries, in either quality, as ended ones count: they move in front
    // of the entries still waiting, the rest keep their order. Returns them; the queue may be
    // empty after. Its running entries are the caller's to end.
    QVector<DownloadTask> cancelWaiting(const QString &songId);
    // The running entries of the song, in either quality.
    QVector<int> runningOf(const QString &songId) const;
    // Fixes the file the started entry goes to.
    void setFile(int index, const QString &path);
    // A cancelled entry's name is free again for the songs after it.
    void releaseFile(int index);
    // The song id of the first entry of this batch that went to the file; empty when none did.
    QString songOfFile(const QString &path) const { return m_files.value(path); }
    // The entries of the batch that ended last, for what a batch leaves behind when it ends.
    const QVector<DownloadTask> &endedBatch() const { return m_endedBatch; }

    const QVector<DownloadTask> &tasks() const { return m_tasks; }
    DownloadTask &task(int index) { return m_tasks[index]; }
    const DownloadTask &task(int index) const { return m_tasks.at(index); }
    int size() const { return m_tasks.size(); }
    // Tells the entries of this batch from those of one that began after it.
    int ticket() const { return m_ticket; }
    // The download button's counter over the whole queue: the entries ended and the count.
    QString counterText() const;

private:
    void endIfDone();
    void noteEnded(const QString &songId);

    QVector<DownloadTask> m_tasks;
    // Beside each entry: whether it has ended.
    QVector<bool> m_ended;
    QVector<DownloadTask> m_endedBatch;
    QHash<QString, QString> m_files; // filePath -> song id
    // The entries not ended, by song id: a song with none is not held, without a scan of the queue.
    QHash<QString, int> m_notEnded;
    // The entries in front of this have started.
    int m_started = 0;
    int m_endedCount = 0;
    int m_ticket = 0;
};
