// SPDX-License-Identifier: MIT
#include "support/songoutcome.h"

#include "download/audioformat.h"
#include "download/downloadfiles.h"
#include "download/savedsongs.h"
#include "download/songtags.h"
#include "standin/standinserver.h"
#include "support/savedsong.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace {
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The song's artists as the stand-in's record names them.
QStringList standInArtists(const standin::StandInServer &server, const ItemData &song)
{
    standin::SongRecord record;
    QStringList names;
    if (server.findSong(song.id.toLongLong(), &record)) {
        for (const standin::ArtistRecord &artist : record.artists)
            names.append(QString::fromStdString(artist.name));
    }
    return names;
}
} // namespace

QString savedFileName(const standin::StandInServer &server, const ItemData &song, bool highQuality, bool colliding)
{
    return listedFileName(ListedSong{song, standInArtists(server, song), {}}, highQuality, colliding, QStringLiteral(".mp3"));
}

QString listedFileName(const ListedSong &song, bool highQuality, bool colliding, const QString &extension)
{
    const QString artists = fileArtistsText(song.artistNames);
    return colliding ? collidingSongFileName(artists, song.record.name, song.record.id, highQuality, extension)
                     : songFileName(artists, song.record.name, highQuality, extension);
}

SongOutcome songOutcome(const standin::StandInServer &server, const QString &folder, const ItemData &song,
                        bool highQuality)
{
    return songOutcome(server, folder, ListedSong{song, standInArtists(server, song), {}}, highQuality);
}

SongOutcome songOutcome(const standin::StandInServer &server, const QString &folder, const ListedSong &listed,
                        bool highQuality)
{
    const ItemData &song = listed.record;
    const QByteArray audio = QByteArray::fromStdString(server.audioBytes(song.id.toStdString(), highQuality));
    // A song whose name met an earlier one's in the same batch takes its id beside the title; high
    // quality takes the ending of what was served.
    QStringList names;
    for (const QString &extension : songFileExtensions()) {
        names << listedFileName(listed, highQuality, false, extension) << listedFileName(listed, highQuality, true, extension);
    }
    bool truncated = false;
    for (const QString &name : qAsConst(names)) {
        const QString path = folder + name;
        if (QFile::exists(partialFilePath(path)))
            return SongOutcome::Lost;
        if (!QFile::exists(path))
            continue;
        if (holdsServedAudio(path, audio))
            return SongOutcome::Saved;
        const QByteArray bytes = audioAfterTag(path);
        // Another song's file may hold the name; a cut-off copy of this one may not.
        truncated = truncated || audio.startsWith(bytes);
    }
    // A saved song is known by the id in its tag, whatever its name (an older spelling, or the
    // name of an earlier song that held the same id): a song file of the quality that holds its
    // audio counts.
    const QStringList files = QDir(folder).entryList(QDir::Files);
    for (const QString &name : files) {
        const QString path = folder + name;
        if (isSongFileName(name) && readSongIdentity(path).quality == songQuality(highQuality)
            && readBackTags(path).songId == QStringList{song.id} && holdsServedAudio(path, audio))
            return SongOutcome::Saved;
    }
    const QList<QByteArray> lines = bytesOf(folder + QStringLiteral("log.txt")).split('\n');
    return !truncated && lines.contains(failureLogLine(song.name).chopped(1)) ? SongOutcome::Logged
                                                                               : SongOutcome::Lost;
}

const char *outcomeName(SongOutcome outcome)
{
    switch (outcome) {
    case SongOutcome::Saved:
        return "saved";
    case SongOutcome::Logged:
        return "logged";
    case SongOutcome::Lost:
        break;
    }
    return "lost";
}
