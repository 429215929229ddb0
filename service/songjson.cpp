// SPDX-License-Identifier: MIT
#include "service/songjson.h"

#include "service/bodytext.h"
#include "service/serviceaddress.h"
#include "songlist/songrowtext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>
#include <optional>

namespace {
QString joinedArtistNames(const QJsonValue &artists, const QString &afterEach)
{
    QString text;
    for (const QJsonValue &artist : artists.toArray())
        text += artist.toObject().value(QLatin1String("name")).toString() + afterEach;
    return text;
}

std::optional<int> exactJsonInt32(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(number);
}

// A duration that is missing or no whole 32-bit number is unknown: -1, shown as empty text.
QString durationTextOf(const QJsonObject &song)
{
    return durationText(exactJsonInt32(song.value(QLatin1String("duration"))).value_or(-1));
}

// One record per element of the array "result" -> member; both replies read id, name, album
// and duration alike, and differ in how the record's artists text is written.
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
        record.duration = durationTextOf(song);
        listed.artistNames = artistNames(song.value(QLatin1String("artists")));
        readRest(song, record);
        songs.append(listed);
    }
    return songs;
}

} // namespace

int jsonInt32(const QJsonValue &value)
{
    return exactJsonInt32(value).value_or(0);
}

QString idText(const QJsonValue &value)
{
    return QString::number(jsonInt32(value));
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
        record.pageUrl = songPageAddress(record.id);
    });
}

QList<ListedSong> playlistReplyTracks(const QJsonObject &reply)
{
    return recordsOf(reply, QStringLiteral("tracks"), [](const QJsonObject &track, ItemData &record) {
        record.artists = playlistArtistsText(track.value(QLatin1String("artists")));
    });
}

QStringList suggestionNames(const QJsonObject &reply)
{
    QStringList names;
    for (const QJsonValue &song : resultArray(reply, QStringLiteral("songs")))
        names.append(song.toObject().value(QLatin1String("name")).toString());
    return names;
}
