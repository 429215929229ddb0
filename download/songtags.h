// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a saved song says about itself in its ID3v2.4 tag.
struct SongTags
{
    QString title;       // TIT2
    QStringList artists; // TPE1, one value each, in the service's order
    QString album;       // TALB
    QString songId;      // TXXX "QUAVEL_SONG_ID"
};

// An ID3v2.4 tag of padding only, exactly as large as the tag of these texts. Written in front
// of the audio, it is the room the tag is later written into in place: inserting a tag in front
// of a finished file would move every byte of it (about 0.3 s for a 200 MiB song).
QByteArray tagRoom(const SongTags &tags);

// The size of the ID3v2 tag the bytes begin with, header and footer included; 0 when they begin
// with none. The first ten bytes are enough.
qint64 leadingTagSize(const QByteArray &head);

enum class TagOutcome {
    Written,
    ServiceTagKept, // the served bytes begin with an ID3v2 tag of the service's own
    NotWritten,     // no MPEG audio after the room, or the file could not be saved
};

// The file holds tagRoom(tags) followed by the served bytes. Writes the tags into the room; in
// every other outcome the room goes and the file holds the served bytes as they came.
TagOutcome writeSongTags(const QString &path, const SongTags &tags);

// The song id that the file's ID3v2 tag carries (TXXX "QUAVEL_SONG_ID"); empty when the file
// begins with no such tag. Reads the tag alone, never the audio behind it.
QString readSongId(const QString &path);
