// SPDX-License-Identifier: MIT
#include "savedfolder.h"

#include "benchsupport.h"
#include "download/downloadfiles.h"
#include "standin/standinserver.h"

#include <QDir>
#include <QFile>

namespace bench {

namespace {
// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz: 417 bytes a frame.
QByteArray silentFrames()
{
    QByteArray frame(417, '\0');
    frame[0] = char(0xff);
    frame[1] = char(0xfb);
    frame[2] = char(0x90);
    // Four frames make 4 * 417 = 1668 bytes of audio per file.
    return frame.repeated(4);
}
} // namespace

QVector<SongTags> generatedSongs(int count)
{
    QVector<SongTags> songs;
    // Counting starts at 1 to match the ids, so a count of 0 gives an empty list.
    for (int k = 1; k <= count; ++k) {
        songs.append({QStringLiteral("Generated song %1").arg(k), {QStringLiteral("Stand-in")},
                      QStringLiteral("Benchmarks"), QString::number(standin::GeneratedSongBase + k)});
    }
    return songs;
}

void writeSavedSongs(const QString &folder, const QVector<SongTags> &songs)
{
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("cannot make %1").arg(folder));
    const QByteArray audio = silentFrames();
    for (const SongTags &tags : songs) {
        // Folder and name are joined as they are, so the folder must end in a slash.
        const QString path = folder + songFileName(fileArtistsText(tags.artists), tags.title, false);
        QFile file(path);
        // The tag's room goes in front of the audio in the same write; the tag itself follows once
        // the file is closed.
        if (!file.open(QIODevice::WriteOnly) || file.write(tagRoom(tags) + audio) < 0)
            fail(QStringLiteral("cannot write %1").arg(path));
        // QFile buffers what it writes, so the bytes must reach the file before writeSongTags()
        // works on it by path.
        file.close();
        if (writeSongTags(path, tags) != TagOutcome::Written)
            fail(QStringLiteral("no tag written into %1").arg(path));
    }
}

} // namespace bench
