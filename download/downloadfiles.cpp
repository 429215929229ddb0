// SPDX-License-Identifier: MIT
#include "download/downloadfiles.h"

#include "download/durablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>

namespace {
const QString RejectedCharacters = QStringLiteral("\\/:*?\"<>|");

// Linux file systems take a file name of up to 255 bytes of UTF-8. The name part gives way to
// every suffix a song file may carry: "(HD)", the collision suffix " (id)" with the longest id
// (the decimal text of a 64-bit number), the extension, and ".part" while it is being written.
constexpr int MaxFileNameBytes = 255;
constexpr int MaxIdCharacters = 20;

int songFileStemBytes(const QString &extension)
{
    return MaxFileNameBytes - int(qstrlen("(HD)")) - int(qstrlen(" ()")) - MaxIdCharacters - extension.toUtf8().size()
        - int(qstrlen(".part"));
}

QString qualitySuffix(bool highQuality, const QString &extension)
{
    return (highQuality ? QStringLiteral("(HD)") : QString()) + extension;
}

// artists + "-  " + name, made safe and cut to the stem's room.
QString songFileStem(const QString &artists, const QString &name, const QString &extension)
{
    return utf8Prefix(safeFileName(artists + QStringLiteral("-  ") + name), songFileStemBytes(extension));
}

// The code points of text that fit maxBytes of UTF-8, a surrogate pair never split. For a first
// character longer than the whole room (a letter under a pile of combining marks), which would
// otherwise leave no visible character and a name that begins with the extension's dot.
QString codePointPrefix(const QString &text, int maxBytes)
{
    int kept = 0;
    int bytes = 0;
    while (kept < text.size()) {
        const bool pair = text.at(kept).isHighSurrogate() && kept + 1 < text.size() && text.at(kept + 1).isLowSurrogate();
        const int width = pair ? 2 : 1;
        bytes += text.midRef(kept, width).toUtf8().size();
        if (bytes > maxBytes)
            break;
        kept += width;
    }
    return text.left(kept);
}

// One POSIX rename replaces an older file in one step; QFile::rename would refuse it, and
// removing it first would lose it too when the rename then failed.
bool renameReplacing(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool makeParentFolder(const QString &path)
{
    return QDir().mkpath(QFileInfo(path).path());
}

enum class WriteOut { Later, StartNow };

// A file written out in steps of this much leaves little for the sync before its rename.
constexpr qint64 WriteOutStepBytes = 1 << 20;

// Every step checked: QFile buffers the bytes, so a full disk shows only at the flush, and a
// close can still fail after it. StartNow sets the kernel writing the file's dirty pages out
// without waiting for them, each time the file grows past a step, so that the sync before a
// song's rename finds little left to write and takes milliseconds, not the whole song's time;
// a short song is left to that sync alone, as each write-out costs the window a system call.
bool writeAll(QFile *file, const QByteArray &bytes, WriteOut writeOut = WriteOut::Later)
{
    const qint64 before = file->pos();
    const bool written = file->write(bytes) == bytes.size() && file->flush();
    if (written && writeOut == WriteOut::StartNow && before / WriteOutStepBytes != file->pos() / WriteOutStepBytes)
        ::sync_file_range(file->handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
    file->close();
    return written && file->error() == QFileDevice::NoError;
}

bool appendTo(const QString &path, const QByteArray &bytes, WriteOut writeOut = WriteOut::Later,
              QIODevice::OpenMode mode = QIODevice::NotOpen)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append | mode) && writeAll(&file, bytes, writeOut);
}
} // namespace

QString safeFileName(const QString &name)
{
    QString result;
    result.reserve(name.size());
    int dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.'))
        ++dots;
    if (dots > 0)
        result += QLatin1Char('_');
    for (int i = dots; i < name.size(); ++i) {
        const QChar ch = name.at(i);
        const bool rejected = RejectedCharacters.contains(ch) || ch.category() == QChar::Other_Control;
        result += rejected ? QChar(QLatin1Char('_')) : ch;
    }
    return result;
}

QString utf8Prefix(const QString &text, int maxBytes)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    int kept = 0;
    int bytes = 0;
    for (int next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
        bytes += text.midRef(kept, next - kept).toUtf8().size();
        if (bytes > maxBytes)
            break;
        kept = next;
    }
    if (kept == 0)
        return codePointPrefix(text, maxBytes);
    return text.left(kept);
}

QString fileArtistsText(const QStringList &artistNames)
{
    return artistNames.join(QLatin1Char(','));
}

QString songFileName(const QString &artists, const QString &name, bool highQuality, const QString &extension)
{
    return songFileStem(artists, name, extension) + qualitySuffix(highQuality, extension);
}

QString collidingSongFileName(const QString &artists, const QString &name, const QString &id, bool highQuality,
                              const QString &extension)
{
    // After the cut, so that two names shortened alike still differ by their ids.
    return songFileStem(artists, name, extension) + safeFileName(QStringLiteral(" (%1)").arg(id))
        + qualitySuffix(highQuality, extension);
}

QString defaultDownloadFolder()
{
    return QStringLiteral("./Miusc/");
}

QString savedFileKey(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString partialFilePath(const QString &target)
{
    return target + QStringLiteral(".part");
}

bool beginPartialFile(const QString &target, const QByteArray &head)
{
    if (!makeParentFolder(target))
        return false;
    QFile file(partialFilePath(target));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && writeAll(&file, head);
}

QString lyricsFilePath(const QString &songPath)
{
    const int dot = songPath.lastIndexOf(QLatin1Char('.'));
    const int slash = songPath.lastIndexOf(QLatin1Char('/'));
    return (dot > slash ? songPath.left(dot) : songPath) + QStringLiteral(".lrc");
}

QString partialStatePath(const QString &target)
{
    // No longer than the partial file's name, which the name rules make room for.
    return target + QStringLiteral(".meta");
}

bool writePartialState(const QString &target, const PartialState &state)
{
    // Header values hold no line breaks; one in a hostile validator would forge a line.
    QByteArray validator = state.validator;
    validator.replace('\r', ' ').replace('\n', ' ');
    const QByteArray text = "song=" + state.songId.toUtf8() + "\nquality=" + (state.highQuality ? "high" : "normal")
        + "\nroom=" + QByteArray::number(state.room) + "\nvalidator=" + validator
        + "\ntotal=" + QByteArray::number(state.audioTotal) + '\n';
    if (!makeParentFolder(target))
        return false;
    QFile file(partialStatePath(target));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && writeAll(&file, text);
}

bool readPartialState(const QString &target, PartialState *state)
{
    QFile file(partialStatePath(target));
    constexpr qint64 MaxStateBytes = 16 * 1024;
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxStateBytes)
        return false;
    QHash<QByteArray, QByteArray> values;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1));
    }
    bool roomOk = false;
    bool totalOk = false;
    const QByteArray quality = values.value("quality");
    state->songId = QString::fromUtf8(values.value("song"));
    state->highQuality = quality == "high";
    state->room = values.value("room").toLongLong(&roomOk);
    state->validator = values.value("validator");
    state->audioTotal = values.value("total").toLongLong(&totalOk);
    // A state cut short by a crash lacks its last line: it tells nothing.
    return !state->songId.isEmpty() && (quality == "high" || quality == "normal") && roomOk && state->room >= 0
        && values.contains("validator") && totalOk;
}

QByteArray rangeValidator(const QByteArray &etag, const QByteArray &lastModified)
{
    const QByteArray strong = etag.trimmed();
    if (!strong.isEmpty() && !strong.startsWith("W/"))
        return strong;
    return lastModified.trimmed();
}

namespace {
// The state beside the partial file, when it names the song in its quality.
bool stateOfSong(const QString &target, const SongIdentity &song, PartialState *state)
{
    return readPartialState(target, state) && state->songId == song.songId
        && songQuality(state->highQuality) == song.quality;
}
} // namespace

HeldPartial heldPartialAudio(const QString &target, const QByteArray &head, const SongIdentity &song,
                             const SongIdentityReader &readIdentity)
{
    PartialState state;
    QFile file(partialFilePath(target));
    if (!stateOfSong(target, song, &state) || (state.room != head.size() && state.room != 0)
        || !file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    if (state.room == 0)
        return {size, state.validator, state.audioTotal, true};
    // The room as it was made, or with our tag written into it by a run that ended before the
    // rename. A tag of the service's own merged in makes that tag larger (its header differs in
    // the size) by as many bytes of the song as the service's tag took: what is held of the song
    // stays the file's size less the room.
    constexpr int headerBeforeSize = 6;
    const QByteArray start = file.read(head.size());
    const auto namesSong = [&] {
        const SongIdentity held = readIdentity(partialFilePath(target));
        return held.songId == song.songId && held.quality == song.quality;
    };
    if (size < head.size() || (!start.startsWith(head) && !(start.startsWith(head.left(headerBeforeSize)) && namesSong())))
        return {};
    return {size - head.size(), state.validator, state.audioTotal};
}

bool cutPartialFile(const QString &target, qint64 size)
{
    QFile file(partialFilePath(target));
    return file.resize(size);
}

bool appendToPartialFile(const QString &target, const QByteArray &bytes)
{
    // Opened without O_CREAT, which would lock the folder against the files that other songs
    // make and rename meanwhile; and a partial file removed under a transfer fails it instead of
    // being made anew without the song's start.
    return appendTo(partialFilePath(target), bytes, WriteOut::StartNow, QIODevice::ExistingOnly);
}

bool movePartialFile(const QString &from, const QString &to)
{
    // The state first: a partial file never stands under a name whose state is another's.
    const bool stateMoved =
        !QFile::exists(partialStatePath(from)) || renameReplacing(partialStatePath(from), partialStatePath(to));
    return stateMoved && renameReplacing(partialFilePath(from), partialFilePath(to));
}

bool completePartialFile(const QString &target)
{
    // Synced, so that a power loss after the row shows saved leaves the song, not an empty file;
    // the tag TagLib wrote into the partial file goes with it.
    return renameSynced(partialFilePath(target), target);
}

void discardPartialFile(const QString &target)
{
    QFile::remove(partialFilePath(target));
    discardPartialState(target);
}

void discardPartialState(const QString &target)
{
    QFile::remove(partialStatePath(target));
}

QByteArray failureLogLine(const QString &name)
{
    return name.toLocal8Bit() + QByteArrayLiteral("download File fail!\n");
}

bool appendFailureLog(const QString &folder, const QString &name)
{
    const QString path = folder + QStringLiteral("log.txt");
    return makeParentFolder(path) && appendTo(path, failureLogLine(name));
}
