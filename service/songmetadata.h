// SPDX-License-Identifier: MIT
#pragma once

#include "service/songrecord.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

class QJsonObject;

// What the service tells of a song beyond the list's texts: its album's facts, from a list answer
// or the song detail endpoint, and its lyrics from the lyric endpoint.

// A lyric answer is read up to this many bytes; the caller bounds its download to the same.
constexpr int MaxLyricAnswerBytes = 1 << 20;
// MP4's "trkn" holds a 16-bit number; a larger "no" is no track number any player shows.
constexpr int MaxTrackNumber = 65535;
// Tags write the year in four digits.
constexpr int MaxAlbumYear = 9999;
// A disc text is a few characters ("1", "01", "1/2"); a longer one is no disc.
constexpr int MaxDiscTextLength = 16;

// The members of one song object of a search answer, a playlist track or a detail answer; it
// lives beside the list readers that fill ListedSong::albumFacts with it (songjson.cpp).
AlbumFacts albumFactsOf(const QJsonObject &song);
// The facts of AlbumFacts::refused by name, for a trace line: "year, track"; empty for none.
QString refusedFactsText(quint8 refused);

// The song detail and lyric addresses on the service host, in the host setting's scheme.
QUrl songDetailAddress(const QString &serviceHost, const QString &id);
QUrl songLyricAddress(const QString &serviceHost, const QString &id);

// The first element of a detail answer's "songs"; nothing when the answer is no JSON object or
// lists no song object.
std::optional<AlbumFacts> songDetailFacts(const QByteArray &body);

// "lrc" -> "lyric" of a lyric answer's first MaxLyricAnswerBytes; empty for "nolyric": true, an
// empty text or an unreadable answer. Invalid UTF-8 becomes U+FFFD and NUL bytes go rather than
// the whole answer being refused.
QString lyricAnswerText(const QByteArray &body);

// The LRC text as plain lines: time stamps and lines of tags alone ([ar:...], [offset:...]) go,
// and runs of blank lines shrink to one.
QString lyricsWithoutTimeStamps(const QString &lrc);
