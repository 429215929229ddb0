// SPDX-License-Identifier: MIT
#pragma once

#include "download/songidentity.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a saved song says about itself in its ID3v2.4 tag. The fields after the quality are
// written only when given (not empty, not 0); their initializers let a list of the first five
// leave them out.
struct SongTags
{
    QString title;       // TIT2
    QStringList artists; // TPE1, one value each, in the service's order
    QString album;       // TALB
    QString songId;      // TXXX "QUAVEL_SONG_ID"
    bool highQuality = false; // TXXX "QUAVEL_QUALITY": "high" or "normal"
    QStringList albumArtists{}; // TPE2, one value each
    int year = 0;             // TDRC
    int track = 0;            // TRCK
    QString disc{};           // TPOS, as the service wrote it ("1", "01", "1/2")
    QString lyrics{};         // USLT, language "und", the LRC text with its time stamps
    QByteArray cover{};       // APIC of type 3 (front cover)
    QByteArray coverMimeType{}; // "image/jpeg" or "image/png"
};

// The ID3v2.4 tag of these texts with TagLib's padding, as the finished song will carry it. Written
// in front of the audio when the partial file is made, it is the room the tag is later written
// into in place (inserting a tag in front of a finished file would move every byte of it, about
// 0.3 s for a 200 MiB song), and it names the partial file's song from its first byte on.
QByteArray tagRoom(const SongTags &tags);

// The size of the ID3v2 tag the bytes begin with, header and footer included; 0 when they begin
// with none. The first ten bytes are enough.
qint64 leadingTagSize(const QByteArray &head);

// Whether audio that begins with these bytes (the first ten are enough) takes a tag: an MPEG
// frame header or an ID3v2 tag of the service's own. Anything else is saved as served.
bool isTaggableAudio(const QByteArray &start);

enum class TagOutcome {
    Written,
    ServiceTagKept, // the served bytes begin with an ID3v2 tag of the service's own: merged with ours
    NotWritten,     // no MPEG audio after the room, or the tag did not fit: saved as served
    Damaged,        // a write failed while the room was taken out: the file is no song
};

// A FLAC file's Vorbis comment: TITLE, ARTIST once per artist, ALBUM, QUAVEL_SONG_ID and
// QUAVEL_QUALITY in place of those the file came with, and when given ALBUMARTIST once per
// artist, DATE, TRACKNUMBER, DISCNUMBER, LYRICS and a PICTURE block of type 3 in place of its
// front cover; no ID3 tag is ever written to it. Written or NotWritten (the file is no FLAC, or
// could not be saved).
TagOutcome writeFlacTags(const QString &path, const SongTags &tags);
// An MP4 file's own atoms: "\251nam", "\251ART" with every artist, "\251alb" and the
// free-form "----:com.apple.iTunes:QUAVEL_SONG_ID" and "...:QUAVEL_QUALITY", and when given
// "aART", "\251day", "trkn", "disk" (when the disc is a number, or "n/total"), "\251lyr" and
// "covr". Written or NotWritten as for FLAC.
TagOutcome writeM4aTags(const QString &path, const SongTags &tags);

// The file holds tagRoom(tags) followed by the served bytes. Only the start of the audio is read.
// Writes the tags into the room in place; a tag of the service's own right behind it is merged
// with ours over both (our frames replace its title, artists, album and song id, and those of the
// other kinds we give), so nothing behind them moves. A room made for fewer frames (a partial
// file of an older version, continued) that cannot hold them all takes the tag without its cover,
// and if need be without its lyrics too, with a trace line. In the other outcomes the room goes and the file holds the served bytes.
TagOutcome writeSongTags(const QString &path, const SongTags &tags);

// The song id and quality that the file's tag carries: the TXXX frames of the ID3v2 tag an .mp3
// begins with, the Vorbis comment of a .flac, the atoms of an .m4a; empty (Unknown) when it carries
// none. Reads the tag alone, never the audio behind it.
SongIdentity readSongIdentity(const QString &path);
QString readSongId(const QString &path);

// The front cover's bytes that a saved .mp3, .flac or .m4a carries (the first picture when none
// is marked as front cover); empty for none. Reads the tag alone.
QByteArray readFrontCover(const QString &path);
