// SPDX-License-Identifier: MIT
#include "service/songjson.h"

#include "service/bodytext.h"
#include "service/serviceaddress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTime>

#include <cmath>
#include <limits>

namespace {
QString joinedArtistNames(const QJsonValue &artists, const QString &afterEach)
{
    QString text;
    for (const QJsonValue &artist : artists.toArray())
        text += artist.toObject().value(QLatin1String("name")).toString() + afterEach;
    return text;
}

// One record per element of the array "result" -> member; both replies read id, name and
// album alike, and differ in how artists and duration are written.
template<typename ReadRest>
QList<ListedSong> recordsOf(const QJsonObject &reply, const QString &member, ReadRest readRest)
{
    QList<ListedSong> songs;
    for (const QJsonValue &element : resultArray(reply, member)) {
        const QJsonObject song = element.toObject();
        ListedSong listed;
        ItemData &record = listed.record;
        record.id = idText(song.value(QLatin1String("id")));
        record.name = song.value(QLatin1String("name")).toString();
        record.album = song.value(QLatin1String("album")).toObject().value(QLatin1String("name")).toString();
        listed.artistNames = artistNames(song.value(QLatin1String("artists")));
        readRest(song, record);
        songs.append(listed);
    }
    return songs;
}

int durationOf(const QJsonObject &song)
{
    return jsonInt32(song.value(QLatin1String("duration")));
}
} // namespace

int jsonInt32(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(number);
}

QString idText(const QJsonValue &value)
{
    return QString::number(jsonInt32(value));
}

QString searchDurationText(int ms)
{
    // An invalid time of day (minutes or seconds out of range) writes as empty text.
    return QTime(0, ms / 60000, (ms / 1000) % 60).toString(QStringLiteral("mm:ss"));
}

QString playlistDurationText(int ms)
{
    const int withinHour = ms % 86400000 % 3600000;
    const int minutes = withinHour / 60000;
    const int seconds = withinHour % 60000 / 1000;
    return QString::number(minutes) + QLatin1Char(':') + (seconds <= 9 ? QStringLiteral("0") : QString())
        + QString::number(seconds);
}

QString searchArtistsText(const QJsonValue &artists)
{
    return joinedArtistNames(artists, QString());
}

QString playlistArtistsText(const QJsonValue &artists)
{
    return joinedArtistNames(artists, QStringLiteral(" "));
}

QStringList artistNames(const QJsonValue &artists)
{
    QStringList names;
    for (const QJsonValue &artist : artists.toArray()) {
        const QString name = artist.toObject().value(QLatin1String("name")).toString();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QJsonObject jsonObjectFromBytes(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

QJsonObject jsonObjectFromText(const QByteArray &body)
{
    return jsonObjectFromBytes(utf8UpToNul(body).toUtf8());
}

QJsonArray resultArray(const QJsonObject &reply, const QString &member)
{
    return reply.value(QLatin1String("result")).toObject().value(member).toArray();
}

QList<ListedSong> searchReplySongs(const QJsonObject &reply)
{
    return recordsOf(reply, QStringLiteral("songs"), [](const QJsonObject &song, ItemData &record) {
        record.artists = searchArtistsText(song.value(QLatin1String("artists")));
        record.duration = searchDurationText(durationOf(song));
        record.pageUrl = songPageAddress(record.id);
    });
}

QList<ListedSong> playlistReplyTracks(const QJsonObject &reply)
{
    return recordsOf(reply, QStringLiteral("tracks"), [](const QJsonObject &track, ItemData &record) {
        record.artists = playlistArtistsText(track.value(QLatin1String("artists")));
        record.duration = playlistDurationText(durationOf(track));
    });
}

QString playlistReplyName(const QJsonObject &reply)
{
    return reply.value(QLatin1String("result")).toObject().value(QLatin1String("name")).toString();
}

QStringList suggestionNames(const QJsonObject &reply)
{
    QStringList names;
    for (const QJsonValue &song : resultArray(reply, QStringLiteral("songs")))
        names.append(song.toObject().value(QLatin1String("name")).toString());
    return names;
}
