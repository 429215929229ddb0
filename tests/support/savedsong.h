// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct SongTags;

// The bytes of a saved song after its leading ID3v2 tag, all of them when it has none: what the
// service served, when the tag is the program's own.
QByteArray audioAfterTag(const QString &path);
// Whether the saved song holds the served bytes behind its tag; audio that brings a tag of its own
// has that tag merged into the leading one, the rest as served. Served FLAC or MP4 audio counts as
// held when its stream information and frames (FLAC) or its media data (MP4) are there whole,
// whatever tags were written around them.
bool holdsServedAudio(const QString &path, const QByteArray &served);

// Leaves target's partial file as a run killed during the song's transfer leaves it: the room for
// the song's tag, then the audio bytes that had come, and beside them the state that names the
// song. The one place that knows how such a file begins, for every test that continues one.
// False when it could not be written. audioTotal: the whole size the answer announced, -1 for none.
bool writeKilledRunPartial(const QString &target, const SongTags &tags, const QByteArray &audioHeld,
                           qint64 audioTotal = -1);
// The same with the partial file's bytes as given (room: the bytes of tag room in front of the
// audio; audioTotal: the whole size the answer they came from announced, -1 for none).
bool leavePartialFile(const QString &target, const QByteArray &bytes, const QString &songId, bool highQuality,
                      qint64 room, qint64 audioTotal = -1);

// Saves audio under path as the program saves a song, its tag in front; false when it could not.
bool writeTaggedSong(const QString &path, const SongTags &tags, const QByteArray &audio);

// A saved song's ID3v2 tag as TagLib reads it back, each text frame as its list of values; for a
// .flac or .m4a file its Vorbis comment or MP4 atoms (title, artists, album, song id).
struct ReadBackTags
{
    int version = 0; // 0: no ID3v2 tag
    QStringList title;
    QStringList artists;
    QStringList album;
    QStringList songId;
    QStringList genre;
    bool allUtf8 = true; // every text frame is written as UTF-8
};

ReadBackTags readBackTags(const QString &path);
