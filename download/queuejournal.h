// SPDX-License-Identifier: MIT
#pragma once

#include "download/downloadtask.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QString>
#include <QVector>

// The queue as the last run left it: each entry with what it needs to be fetched and tagged, and
// for the entries of the batch that have ended, how they ended (the playlist file lists them).
struct JournalQueue
{
    // The ended entries first, in their order, then those still to come.
    QVector<DownloadTask> tasks;
    int ended = 0;
    // False: the file is no journal of ours, or a record before the last one is damaged.
    bool readable = true;
    int pendingCount() const { return tasks.size() - ended; }
};

// One line per change: a CRC-32 of the rest of the line, the change's letter and its fields in
// UTF-8, separators and '%' percent-encoded. A request is one change, all its songs on its line.
// A kill leaves at most the last line torn, and that line is ignored.
QByteArray journalHeader();
QByteArray journalAdded(const DownloadTask &task);
// The songs of one request, those from FROM on: one record, in pieces to be written in turn
// (for thousands of songs, joining them would cost more than writing them).
QByteArrayList journalAdded(const QVector<DownloadTask> &tasks, int from = 0);
QByteArray journalStarted(const DownloadTask &task);
QByteArray journalEnded(const DownloadTask &task);
QByteArray journalBatchEnded();
// Replays the changes, also those of a journal the runs before one request became one line
// wrote; an empty or missing file is an empty queue.
JournalQueue readJournal(const QByteArray &bytes);
// The same queue in one record per entry, as the journal starts anew.
QByteArray compactedJournal(const QVector<DownloadTask> &tasks, int ended);

// The journal file of the work folder: read and written anew at the first use, then appended to
// with one write per change (a big request's record in a few, one after the other); a run that
// downloads nothing leaves none.
class QueueJournal
{
public:
    explicit QueueJournal(const QString &path = QStringLiteral("queue.journal")) : m_path(path) {}

    // Reads what the last run left, compacts it and keeps the file open. A file that cannot be read
    // is set aside as PATH.bad with one warning, and the queue starts empty.
    JournalQueue open();
    bool isOpen() const { return m_read; }
    // False when the change could not be written; the queue runs on regardless.
    bool append(const QByteArray &records);
    // The pieces of one record, written in turn.
    bool append(QByteArrayList pieces);
    const QString &path() const { return m_path; }

private:
    QString m_path;
    QFile m_file;
    bool m_read = false;
};
