// SPDX-License-Identifier: MIT
#include "download/queuejournal.h"

#include "download/durablefile.h"

#include <QDebug>
#include <QList>

#include <zlib.h>

#include <cstdio>

namespace {
constexpr char Header[] = "quavel-queue 1";

QByteArray field(const QString &text)
{
    return text.toUtf8().toPercentEncoding();
}

QString text(const QByteArray &field)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}

quint32 checksum(const QByteArray &body)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
}

QByteArray record(const QByteArray &body)
{
    return QByteArray::number(checksum(body), 16).rightJustified(8, '0') + ' ' + body + '\n';
}

QByteArray keyFields(const DownloadTask &task)
{
    return field(task.id) + ' ' + (task.highQuality ? '1' : '0');
}

enum Ending : char { Pending = 'p', Saved = 's', Failed = 'f', Cancelled = 'c' };

char endingOf(const DownloadTask &task)
{
    return task.saved ? Saved : task.failed ? Failed : Cancelled;
}

// An entry's record: what the song is, and for one that started or ended, where and how.
QByteArray entryBody(const DownloadTask &task, char ending)
{
    QByteArrayList fields{"a", keyFields(task),         field(task.name),   field(task.artists),
                          field(task.album),            field(task.duration), field(task.mediaUrl.toString()),
                          field(task.playlist),         QByteArray::number(task.listRow),
                          field(task.folder),           field(task.filePath), QByteArray(1, ending)};
    for (const QString &name : task.artistNames)
        fields.append(field(name));
    return fields.join(' ');
}

struct Entry
{
    DownloadTask task;
    bool ended = false;
};

// The first entry of the song in that quality that has not ended.
Entry *openEntry(QVector<Entry> &entries, const QString &id, bool highQuality)
{
    for (Entry &entry : entries) {
        if (!entry.ended && entry.task.id == id && entry.task.highQuality == highQuality)
            return &entry;
    }
    return nullptr;
}

bool replay(QVector<Entry> &entries, const QByteArrayList &fields)
{
    const QByteArray &kind = fields.at(0);
    if (kind == "d") {
        entries.clear();
        return true;
    }
    if (fields.size() < 3 || (fields.at(2) != "0" && fields.at(2) != "1"))
        return false;
    const QString id = text(fields.at(1));
    const bool highQuality = fields.at(2) == "1";
    if (kind == "a") {
        if (fields.size() < 13)
            return false;
        Entry entry;
        DownloadTask &task = entry.task;
        task.id = id;
        task.highQuality = highQuality;
        task.name = text(fields.at(3));
        task.artists = text(fields.at(4));
        task.album = text(fields.at(5));
        task.duration = text(fields.at(6));
        task.mediaUrl = QUrl(text(fields.at(7)));
        task.playlist = text(fields.at(8));
        bool number = false;
        task.listRow = fields.at(9).toInt(&number);
        task.folder = text(fields.at(10));
        task.filePath = text(fields.at(11));
        const QByteArray &ending = fields.at(12);
        if (!number || ending.size() != 1 || !QByteArray("psfc").contains(ending.at(0)))
            return false;
        for (int i = 13; i < fields.size(); ++i)
            task.artistNames.append(text(fields.at(i)));
        entry.ended = ending.at(0) != Pending;
        task.saved = ending.at(0) == Saved;
        task.failed = ending.at(0) == Failed;
        entries.append(entry);
        return true;
    }
    // A start or end of an entry the journal does not hold is of no use, and does no harm.
    Entry *entry = openEntry(entries, id, highQuality);
    if (kind == "s") {
        if (fields.size() != 4)
            return false;
        if (entry)
            entry->task.folder = text(fields.at(3));
        return true;
    }
    if (kind == "e") {
        if (fields.size() != 5 || fields.at(3).size() != 1 || !QByteArray("sfc").contains(fields.at(3).at(0)))
            return false;
        if (entry) {
            entry->ended = true;
            entry->task.saved = fields.at(3) == "s";
            entry->task.failed = fields.at(3) == "f";
            entry->task.filePath = text(fields.at(4));
        }
        return true;
    }
    return false;
}
} // namespace

QByteArray journalHeader()
{
    return record(Header);
}

QByteArray journalAdded(const DownloadTask &task)
{
    return record(entryBody(task, Pending));
}

QByteArray journalStarted(const DownloadTask &task)
{
    return record("s " + keyFields(task) + ' ' + field(task.folder));
}

QByteArray journalEnded(const DownloadTask &task)
{
    return record("e " + keyFields(task) + ' ' + endingOf(task) + ' ' + field(task.filePath));
}

QByteArray journalBatchEnded()
{
    return record("d");
}

JournalQueue readJournal(const QByteArray &bytes)
{
    JournalQueue queue;
    if (bytes.isEmpty())
        return queue;
    QVector<Entry> entries;
    const QByteArrayList lines = bytes.split('\n');
    // split leaves an empty last piece after the last line break; anything else there was torn.
    const int whole = lines.size() - 1;
    for (int i = 0; i < whole; ++i) {
        const QByteArray &line = lines.at(i);
        const QByteArray body = line.mid(9);
        bool number = false;
        const bool sound = line.size() > 9 && line.at(8) == ' ' && line.left(8).toUInt(&number, 16) == checksum(body)
            && number;
        // The last line may be torn by a kill in the middle of its write; one before it may not.
        if (!sound && i == whole - 1 && i > 0)
            break;
        if (!sound || (i == 0 && body != Header) || (i > 0 && !replay(entries, body.split(' ')))) {
            queue.readable = false;
            return queue;
        }
    }
    QVector<DownloadTask> pending;
    for (const Entry &entry : qAsConst(entries)) {
        // An entry cancelled while its batch ran is no part of what the batch leaves.
        if (entry.ended && !entry.task.saved && !entry.task.failed)
            continue;
        (entry.ended ? queue.tasks : pending).append(entry.task);
    }
    queue.ended = queue.tasks.size();
    queue.tasks += pending;
    return queue;
}

QByteArray compactedJournal(const QVector<DownloadTask> &tasks, int ended)
{
    QByteArray bytes = journalHeader();
    for (int i = 0; i < tasks.size(); ++i)
        bytes += record(entryBody(tasks.at(i), i < ended ? endingOf(tasks.at(i)) : char(Pending)));
    return bytes;
}

JournalQueue QueueJournal::open()
{
    JournalQueue queue;
    if (QFile::exists(m_path)) {
        QFile old(m_path);
        if (old.open(QIODevice::ReadOnly))
            queue = readJournal(old.readAll());
        else
            queue.readable = false;
    }
    if (!queue.readable) {
        const QString aside = m_path + QStringLiteral(".bad");
        std::remove(QFile::encodeName(aside).constData());
        qWarning() << "download queue unreadable, set aside as" << aside;
        std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData());
        queue = JournalQueue();
    }
    m_read = true;
    m_file.setFileName(m_path);
    if (QFile::exists(m_path) && !writeWholeFile(m_path, compactedJournal(queue.tasks, queue.ended)))
        qWarning() << "download queue not written" << m_path;
    return queue;
}

bool QueueJournal::append(const QByteArray &records)
{
    if (!m_read)
        return false;
    if (!m_file.isOpen()) {
        const bool fresh = !m_file.exists() || m_file.size() == 0;
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            qWarning() << "download queue not written" << m_path;
            return false;
        }
        // Header and first change in one write, so that a kill leaves neither torn.
        if (fresh)
            return m_file.write(journalHeader() + records) == journalHeader().size() + records.size();
    }
    return m_file.write(records) == records.size();
}
