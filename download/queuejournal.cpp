// SPDX-License-Identifier: MIT
#include "download/queuejournal.h"

#include "download/durablefile.h"

#include <QDebug>
#include <QHash>
#include <QList>

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {
constexpr char Header[] = "quavel-queue 2";
// Written by the runs before one request became one record; it reads the same.
constexpr char OldHeader[] = "quavel-queue 1";
constexpr char Hex[] = "0123456789ABCDEF";
constexpr int CrcWidth = 8;

QString text(const QByteArray &field)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}

quint32 checksum(const char *body, int size)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(body), uInt(size)));
}

quint32 checksum(const QByteArray &body)
{
    return checksum(body.constData(), body.size());
}

// Writes into room made beforehand: a request of 10,000 songs is formatted within a few
// milliseconds only when each byte is not appended on its own.
struct FieldWriter
{
    char *p;

    // At most three bytes for each UTF-16 unit of a field: "%20", a character of the BMP, half a pair.
    static int room(const QString &text) { return 3 * text.size(); }

    void put(char c) { *p++ = c; }

    // As UTF-8, with only the separators (space, tab, line break, other controls) and '%'
    // percent-encoded: names in Chinese take a third of what full percent-encoding made of them.
    void field(const QString &text)
    {
        const QChar *s = text.constData();
        const int n = text.size();
        for (int i = 0; i < n; ++i) {
            const ushort u = s[i].unicode();
            if (u > 0x20 && u < 0x7f && u != '%') {
                *p++ = char(u);
            } else if (u < 0x80) {
                *p++ = '%';
                *p++ = Hex[u >> 4];
                *p++ = Hex[u & 0xf];
            } else if (u < 0x800) {
                *p++ = char(0xc0 | (u >> 6));
                *p++ = char(0x80 | (u & 0x3f));
            } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) {
                const uint code = QChar::surrogateToUcs4(u, s[++i].unicode());
                *p++ = char(0xf0 | (code >> 18));
                *p++ = char(0x80 | ((code >> 12) & 0x3f));
                *p++ = char(0x80 | ((code >> 6) & 0x3f));
                *p++ = char(0x80 | (code & 0x3f));
            } else if (QChar::isSurrogate(u)) {
                // Half a pair becomes what QString::toUtf8 makes of it, as the reader expects.
                const QByteArray lone = QString(QChar(u)).toUtf8();
                p = std::copy(lone.cbegin(), lone.cend(), p);
            } else {
                *p++ = char(0xe0 | (u >> 12));
                *p++ = char(0x80 | ((u >> 6) & 0x3f));
                *p++ = char(0x80 | (u & 0x3f));
            }
        }
    }

    static constexpr int NumberRoom = 12;
    void number(int value) { p = std::to_chars(p, p + NumberRoom, value).ptr; }
};

// Makes ROOM bytes at the end of OUT, writes them with WRITE and keeps what it wrote.
template<typename Write>
void appendWritten(QByteArray &out, int room, Write &&write)
{
    const int at = out.size();
    out.resize(at + room);
    FieldWriter writer{out.data() + at};
    write(writer);
    out.resize(int(writer.p - out.constData()));
}

// Leaves room for the checksum, which recordEnd writes once the body is complete.
int recordStart(QByteArray &out)
{
    const int at = out.size();
    out.append(CrcWidth + 1, ' ');
    return at;
}

void putChecksum(char *at, quint32 sum)
{
    for (int i = CrcWidth - 1; i >= 0; --i, sum >>= 4)
        at[i] = "0123456789abcdef"[sum & 0xf];
}

void recordEnd(QByteArray &out, int at)
{
    const int body = at + CrcWidth + 1;
    putChecksum(out.data() + at, checksum(out.constData() + body, out.size() - body));
    out.append('\n');
}

QByteArray record(const QByteArray &body)
{
    QByteArray out;
    const int at = recordStart(out);
    out += body;
    recordEnd(out, at);
    return out;
}

enum Ending : char { Pending = 'p', Saved = 's', Failed = 'f', Cancelled = 'c' };

char endingOf(const DownloadTask &task)
{
    return task.saved ? Saved : task.failed ? Failed : Cancelled;
}

// An entry: what the song is, and for one that started or ended, where and how.
void appendEntry(QByteArray &out, const DownloadTask &task, char ending)
{
    const QString url = task.mediaUrl.toString();
    const QString *const fields[] = {&task.id,       &task.name,     &task.artists, &task.album,    &task.duration,
                                     &url,           &task.playlist, &task.folder,  &task.filePath};
    int room = 2 * 9 + FieldWriter::NumberRoom + 4 + 2 * task.artistNames.size();
    for (const QString *value : fields)
        room += FieldWriter::room(*value);
    for (const QString &name : task.artistNames)
        room += FieldWriter::room(name);
    appendWritten(out, room, [&](FieldWriter &w) {
        w.field(task.id);
        w.put(' ');
        w.put(task.highQuality ? '1' : '0');
        for (const QString *value : {&task.name, &task.artists, &task.album, &task.duration, &url, &task.playlist}) {
            w.put(' ');
            w.field(*value);
        }
        w.put(' ');
        w.number(task.listRow);
        for (const QString *value : {&task.folder, &task.filePath}) {
            w.put(' ');
            w.field(*value);
        }
        w.put(' ');
        w.put(ending);
        for (const QString &name : task.artistNames) {
            w.put(' ');
            w.field(name);
        }
    });
}

// A start's or an end's record: the entry's key, and the letter's fields.
QByteArray changeRecord(char kind, const DownloadTask &task, char ending, const QString &path)
{
    QByteArray out;
    const int at = recordStart(out);
    appendWritten(out, 12 + FieldWriter::room(task.id) + FieldWriter::room(path), [&](FieldWriter &w) {
        w.put(kind);
        w.put(' ');
        w.field(task.id);
        w.put(' ');
        w.put(task.highQuality ? '1' : '0');
        if (ending) {
            w.put(' ');
            w.put(ending);
        }
        w.put(' ');
        w.field(path);
    });
    recordEnd(out, at);
    return out;
}

void appendEntries(QByteArray &out, const DownloadTask *first, const DownloadTask *last, const DownloadTask *endedBefore)
{
    for (const DownloadTask *task = first; task != last; ++task) {
        out.append('\t');
        appendEntry(out, *task, task < endedBefore ? endingOf(*task) : char(Pending));
    }
}

// One record of the entries, so that a kill in the middle of its write loses all of them, in two
// pieces written one after the other: joining the entries to the record's head would copy them
// once more (1 ms for 10,000 songs).
QByteArrayList addedRecord(const DownloadTask *first, const DownloadTask *last, const DownloadTask *endedBefore)
{
    QByteArray entries;
    entries.reserve(int(last - first) * 256);
    appendEntries(entries, first, last, endedBefore);
    // The first entry follows the letter after a space, the others after a tab.
    if (!entries.isEmpty())
        entries[0] = ' ';
    QByteArrayList pieces{QByteArray(CrcWidth + 1, ' ') + 'a'};
    const quint32 sum = quint32(crc32_combine(checksum("a", 1), checksum(entries), z_off_t(entries.size())));
    putChecksum(pieces.first().data(), sum);
    entries.append('\n');
    pieces.append(std::move(entries));
    return pieces;
}

// A record of one entry, as the journal is compacted.
void appendAddedRecord(QByteArray &out, const DownloadTask &task, char ending)
{
    const int at = recordStart(out);
    out.append("a ");
    appendEntry(out, task, ending);
    recordEnd(out, at);
}

struct Entry
{
    DownloadTask task;
    bool ended = false;
};

class Entries
{
public:
    QVector<Entry> all;

    void add(const Entry &entry)
    {
        if (!entry.ended)
            m_open[{entry.task.id, entry.task.highQuality}].append(all.size());
        all.append(entry);
    }
    void clear()
    {
        all.clear();
        m_open.clear();
    }
    // The first entry of the song in that quality that has not ended.
    Entry *firstOpen(const QString &id, bool highQuality)
    {
        const auto open = m_open.constFind({id, highQuality});
        return open == m_open.cend() || open->isEmpty() ? nullptr : &all[open->first()];
    }
    // ENTRY is the first open one of its song and quality.
    void end(Entry *entry)
    {
        entry->ended = true;
        m_open[{entry->task.id, entry->task.highQuality}].removeFirst();
    }

private:
    // The entries not ended of each song and quality, in their order: a restart replays thousands
    // of starts and ends, and a scan of the entries for each took 40 ms for 10,000 songs.
    QHash<QPair<QString, bool>, QVector<int>> m_open;
};

// FIELDS from the song id on.
bool addEntry(Entries &entries, const QByteArrayList &fields)
{
    if (fields.size() < 12 || (fields.at(1) != "0" && fields.at(1) != "1"))
        return false;
    Entry entry;
    DownloadTask &task = entry.task;
    task.id = text(fields.at(0));
    task.highQuality = fields.at(1) == "1";
    task.name = text(fields.at(2));
    task.artists = text(fields.at(3));
    task.album = text(fields.at(4));
    task.duration = text(fields.at(5));
    task.mediaUrl = QUrl(text(fields.at(6)));
    task.playlist = text(fields.at(7));
    bool number = false;
    task.listRow = fields.at(8).toInt(&number);
    task.folder = text(fields.at(9));
    task.filePath = text(fields.at(10));
    const QByteArray &ending = fields.at(11);
    if (!number || ending.size() != 1 || !QByteArray("psfc").contains(ending.at(0)))
        return false;
    for (int i = 12; i < fields.size(); ++i)
        task.artistNames.append(text(fields.at(i)));
    entry.ended = ending.at(0) != Pending;
    task.saved = ending.at(0) == Saved;
    task.failed = ending.at(0) == Failed;
    entries.add(entry);
    return true;
}

bool replay(Entries &entries, const QByteArray &body)
{
    if (body == "d") {
        entries.clear();
        return true;
    }
    if (body.startsWith("a ")) {
        // The entries of one request, a tab between them; a raw tab is in no field.
        const QByteArrayList added = body.mid(2).split('\t');
        for (const QByteArray &entry : added) {
            if (!addEntry(entries, entry.split(' ')))
                return false;
        }
        return true;
    }
    const QByteArrayList fields = body.split(' ');
    const QByteArray &kind = fields.at(0);
    if (fields.size() < 3 || (fields.at(2) != "0" && fields.at(2) != "1"))
        return false;
    const QString id = text(fields.at(1));
    const bool highQuality = fields.at(2) == "1";
    // A start or end of an entry the journal does not hold is of no use, and does no harm.
    Entry *entry = entries.firstOpen(id, highQuality);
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
            entries.end(entry);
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
    QByteArray out;
    appendAddedRecord(out, task, Pending);
    return out;
}

QByteArrayList journalAdded(const QVector<DownloadTask> &tasks, int from)
{
    return from < tasks.size() ? addedRecord(tasks.cbegin() + from, tasks.cend(), tasks.cbegin()) : QByteArrayList();
}

QByteArray journalStarted(const DownloadTask &task)
{
    return changeRecord('s', task, 0, task.folder);
}

QByteArray journalEnded(const DownloadTask &task)
{
    return changeRecord('e', task, endingOf(task), task.filePath);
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
    Entries entries;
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
        if (!sound || (i == 0 && body != Header && body != OldHeader) || (i > 0 && !replay(entries, body))) {
            queue.readable = false;
            return queue;
        }
    }
    QVector<DownloadTask> pending;
    for (const Entry &entry : qAsConst(entries.all)) {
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
        appendAddedRecord(bytes, tasks.at(i), i < ended ? endingOf(tasks.at(i)) : char(Pending));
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
    return append(QByteArrayList{records});
}

bool QueueJournal::append(QByteArrayList pieces)
{
    if (!m_read || pieces.isEmpty())
        return false;
    if (!m_file.isOpen()) {
        const bool fresh = !m_file.exists() || m_file.size() == 0;
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            qWarning() << "download queue not written" << m_path;
            return false;
        }
        // Header and first change in one write, so that a kill leaves neither torn.
        if (fresh)
            pieces.first().prepend(journalHeader());
    }
    // A kill between the pieces leaves the record torn, and so none of it.
    return std::all_of(pieces.cbegin(), pieces.cend(),
                       [this](const QByteArray &piece) { return m_file.write(piece) == piece.size(); });
}
