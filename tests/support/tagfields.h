// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// What a saved song's tag says of its album artists, year, track, disc, lyrics and front cover, as
// TagLib reads it back from an .mp3 (ID3v2), .flac (Vorbis comment, PICTURE) or .m4a (atoms):
// one text each, "|" between values, "-" for absent; MP4's numbers as "n/total".
struct TagFields
{
    QString albumArtists = QStringLiteral("-");
    QString year = QStringLiteral("-");
    QString track = QStringLiteral("-");
    QString disc = QStringLiteral("-");
    QString lyrics = QStringLiteral("-");
    QByteArray cover;
    QByteArray coverMimeType;
    bool coverIsFront = false;
    bool written = false; // for a test that wrote the file just before
};

// lyricsLanguage: the USLT frame's language, for an .mp3.
TagFields readTagFields(const QString &path, QString *lyricsLanguage = nullptr);
