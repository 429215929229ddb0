// SPDX-License-Identifier: MIT
#pragma once

#include "songlist/itemdata.h"

#include <QList>
#include <QString>
#include <QStringList>

class QByteArray;
class QJsonArray;
class QJsonObject;
class QJsonValue;

// How the service's JSON replies become song records.

// An integral number within the signed 32-bit range, else 0 (absent, string, fraction, too big).
int jsonInt32(const QJsonValue &value);
QString idText(const QJsonValue &value);

// "mm:ss", or empty when the minutes or seconds fall outside 0..59.
QString searchDurationText(int ms);
// "m:ss" within the hour, hours dropped.
QString playlistDurationText(int ms);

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

// Records of a search reply, with pageUrl set; mediaUrl stays empty.
QList<ListedSong> searchReplySongs(const QJsonObject &reply);
// Records of a playlist reply; pageUrl and mediaUrl are left to the list fill.
QList<ListedSong> playlistReplyTracks(const QJsonObject &reply);
// The playlist's own name, "name" inside "result"; empty when missing or not a string.
QString playlistReplyName(const QJsonObject &reply);
// Titles of the songs of a search reply, in reply order.
QStringList suggestionNames(const QJsonObject &reply);
