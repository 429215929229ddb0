// SPDX-License-Identifier: MIT
#pragma once

#include "download/downloadtask.h"

#include <QHash>
#include <QString>
#include <QVector>

// The download queue: the songs asked for since it was last empty, in the order asked, and the
// one being fetched. Further requests join its end while it runs; it empties when its last
// entry has ended, and the next request begins a new batch with a new ticket.
class DownloadBatch
{
public:
    // No entry is waiting or running.
    bool isEmpty() const { return m_tasks.isEmpty(); }
    // Appends the tasks that are not already waiting or running (the same song in the same
    // quality), in their order; an entry that has ended may be asked for again. Returns how
    // many were added. Into an empty queue they begin a new batch: index 0, the next ticket.
    int append(const QVector<DownloadTask> &tasks);
    // What the last run left, into an empty queue as a new batch: the first ended entries, ended
    // as they did, and the rest still to come.
    void resume(const QVector<DownloadTask> &tasks, int ended);
    // Moves to the next entry; false, and the queue is empty, when the last one has ended.
    bool advance();
    // Whether the song waits or is being fetched, in either quality; an entry that has ended
    // (the current one once it failed or was found saved) is not.
    bool holds(const QString &songId) const;
    enum class Cancelled { Nothing, Waiting, Current, Last };
    // Ends the song's entries, in either quality, as ended ones count: those waiting move in
    // front of the entry being fetched (the counter counts them), the entry being fetched moves
    // on to the next. Current: the next entry is being fetched now; Last: the queue is empty.
    Cancelled cancel(const QString &songId);
    // Fixes the file the entry being fetched goes to.
    void setCurrentFile(const QString &path);
    // The song id of the first entry of this batch that went to the file; empty when none did.
    QString songOfFile(const QString &path) const { return m_files.value(path); }
    // The entries of the batch that ended last, for what a batch leaves behind when it ends.
    const QVector<DownloadTask> &endedBatch() const { return m_ended; }

    const QVector<DownloadTask> &tasks() const { return m_tasks; }
    // The entry being fetched; only while the queue is not empty.
    DownloadTask &current() { return m_tasks[m_index]; }
    const DownloadTask &current() const { return m_tasks.at(m_index); }
    int index() const { return m_index; }
    int size() const { return m_tasks.size(); }
    // Tells the entries of this batch from those of one that began after it.
    int ticket() const { return m_ticket; }
    // The download button's counter over the whole queue: the entry being fetched and the count.
    QString counterText() const;

private:
    QVector<DownloadTask> m_tasks;
    QVector<DownloadTask> m_ended;
    QHash<QString, QString> m_files; // filePath -> song id
    int m_index = 0;
    int m_ticket = 0;
};
