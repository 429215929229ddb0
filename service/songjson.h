// SPDX-License-Identifier: MIT
#pragma once

#include "service/songrecord.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QByteArray;
class QJsonArray;
class QJsonObject;
class QJsonValue;

// How the service's JSON replies become song records.

// An integral number within +-2^53, else 0 (absent, string, fraction, too big). Beyond 2^53 a
// double no longer holds every integer, so a larger id could name a neighbouring song.
qint64 jsonInteger(const QJsonValue &value);
QString idText(const QJsonValue &value);
// Whether the id text names a song the service can be asked for: a positive decimal integer.
// idText's "0" for an id that was missing or mistyped names none, nor does a negative one.
bool isSongIdText(const QString &id);

// The record's artists text, which file names are made of (rows show artistsText() of the names).
// The "name" of each artist, joined with nothing between them.
QString searchArtistsText(const QJsonValue &artists);
// The "name" of each artist, each followed by one blank.
QString playlistArtistsText(const QJsonValue &artists);
// The "name" of each artist, one entry each; missing and empty names are left out.
QStringList artistNames(const QJsonValue &artists);

// The blocking search parses the bytes as they come.
QJsonObject jsonObjectFromBytes(const QByteArray &body);
// Playlist and suggestion replies: UTF-8 text up to the first NUL, parsed re-encoded.
QJsonObject jsonObjectFromText(const QByteArray &body);

// "result" -> member, as an array (empty when anything on the way is missing or mistyped).
QJsonArray resultArray(const QJsonObject &reply, const QString &member);

// "result" -> "songCount" of a search reply, the songs the whole search finds; -1 when it is no number.
qint64 searchSongCount(const QJsonObject &reply);
// Records of a search reply; pageUrl and mediaUrl are left to the list fill, as the host they name
// is read on the GUI thread, and the readers run on a worker.
QList<ListedSong> searchReplySongs(const QJsonObject &reply);
// Records of a playlist reply; pageUrl and mediaUrl are left to the list fill.
QList<ListedSong> playlistReplyTracks(const QJsonObject &reply);
// The same of the song array alone, as a split answer's pieces give it: each record goes to the
// next place from out on, so that the records of all pieces land in one list made beforehand.
void searchSongsOf(const QJsonArray &songs, QList<ListedSong>::iterator out);
void playlistTracksOf(const QJsonArray &tracks, QList<ListedSong>::iterator out);
// Copies of a list's texts for the rows that keep them. Made on the thread that keeps them, not
// the parse's, the copies lie side by side instead of among the parse's freed memory, which then
// goes back to the system whole. Artists, albums and durations that recur share one copy: a long
// list repeats them often, and each copy costs more than the few characters it holds.
class SongTextPack
{
public:
    void pack(ListedSong &song);

private:
    QString recurring(const QString &text);
    QStringList recurring(const QStringList &names);

    QSet<QString> m_texts;
    QSet<QStringList> m_nameLists;
};
// The playlist's own name, "name" inside "result"; empty when missing or not a string.
QString playlistReplyName(const QJsonObject &reply);
// Titles of the songs of a search reply, in reply order.
QStringList suggestionNames(const QJsonObject &reply);
