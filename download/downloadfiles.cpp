// SPDX-License-Identifier: MIT
#include "download/downloadfiles.h"

#include "app/settingsfile.h"
#include "download/audioformat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdio>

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

// Enough of a partial file's start to tell the room of a tag (a header, then padding) from a tag
// that came with the audio, whose first frame follows the header.
constexpr qint64 LeadingBytesChecked = 64;

bool isPaddingOnlyTag(const QByteArray &start)
{
    constexpr int headerSize = 10;
    if (start.size() < LeadingBytesChecked || !start.startsWith("ID3"))
        return false;
    return std::all_of(start.cbegin() + headerSize, start.cend(), [](char byte) { return byte == 0; });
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

// Every step checked: QFile buffers the bytes, so a full disk shows only at the flush, and a
// close can still fail after it.
bool writeAll(QFile *file, const QByteArray &bytes)
{
    const bool written = file->write(bytes) == bytes.size() && file->flush();
    file->close();
    return written && file->error() == QFileDevice::NoError;
}

bool appendTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && writeAll(&file, bytes);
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

qint64 heldPartialAudio(const QString &target, const QByteArray &head, const QString &songId,
                        const std::function<QString(const QString &path)> &readSongId)
{
    QFile file(partialFilePath(target));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const qint64 size = file.size();
    const QByteArray start = file.read(qMax<qint64>(head.size(), LeadingBytesChecked));
    if (!head.isEmpty()) {
        // The room as it was made, or with our tag written into it by a run that ended before the
        // rename. A tag of the service's own merged in makes that tag larger (its header differs
        // in the size) by as many bytes of the song as the service's tag took: what is held of the
        // song stays the file's size less the room.
        constexpr int headerBeforeSize = 6;
        const bool room = start.startsWith(head)
            || (start.startsWith(head.left(headerBeforeSize)) && readSongId(partialFilePath(target)) == songId);
        return room ? size - head.size() : -1;
    }
    // Without a tag of our own, the room of one would count as audio.
    return isPaddingOnlyTag(start) ? -1 : size;
}

qint64 heldLosslessAudio(const QString &target)
{
    QFile file(partialFilePath(target));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString extension = audioExtension(file.read(LeadingBytesChecked));
    return isFlacOrM4a(extension) && target.endsWith(extension) ? file.size() : -1;
}

bool cutPartialFile(const QString &target, qint64 size)
{
    QFile file(partialFilePath(target));
    return file.resize(size);
}

bool appendToPartialFile(const QString &target, const QByteArray &bytes)
{
    return appendTo(partialFilePath(target), bytes);
}

bool movePartialFile(const QString &from, const QString &to)
{
    return renameReplacing(partialFilePath(from), partialFilePath(to));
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
