// SPDX-License-Identifier: MIT
#include "service/songjson.h"

#include "service/bodytext.h"
#include "service/serviceaddress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTime>
#include <QVariant>

#include <cmath>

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

qint64 durationOf(const QJsonObject &song)
{
    return jsonInteger(song.value(QLatin1String("duration")));
}
} // namespace

qint64 jsonInteger(const QJsonValue &value)
{
    constexpr qint64 Largest = qint64(1) << 53;
    if (!value.isDouble())
        return 0;
    // The JSON reader keeps an integer literal exact, so 2^53 + 1 is not taken for 2^53.
    const QVariant exact = value.toVariant();
    if (exact.userType() == QMetaType::LongLong) {
        const qint64 number = exact.toLongLong();
        return number >= -Largest && number <= Largest ? number : 0;
    }
    const double number = value.toDouble();
    if (std::trunc(number) != number || std::fabs(number) > double(Largest))
        return 0;
    return static_cast<qint64>(number);
}

QString idText(const QJsonValue &value)
{
    return QString::number(jsonInteger(value));
}

QString searchDurationText(qint64 ms)
{
    const qint64 minutes = ms / 60000;
    if (minutes < 0 || minutes > 59)
        return QString();
    // An invalid time of day (seconds below zero) writes as empty text.
    return QTime(0, int(minutes), int((ms / 1000) % 60)).toString(QStringLiteral("mm:ss"));
}

QString playlistDurationText(qint64 ms)
{
    const int withinHour = int(ms % 86400000 % 3600000);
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

qint64 searchSongCount(const QJsonObject &reply)
{
    const QJsonValue count = reply.value(QLatin1String("result")).toObject().value(QLatin1String("songCount"));
    return count.isDouble() ? jsonInteger(count) : -1;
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

QStringList suggestionNames(const QJsonObject &reply)
{
    QStringList names;
    for (const QJsonValue &song : resultArray(reply, QStringLiteral("songs")))
        names.append(song.toObject().value(QLatin1String("name")).toString());
    return names;
}
