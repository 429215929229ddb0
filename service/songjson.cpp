// SPDX-License-Identifier: MIT
#include "service/songjson.h"

#include "service/bodytext.h"
#include "service/durationtext.h"
#include "service/songmetadata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace {
// Reads songs, names and counts out of the JSON replies to searches, playlists and suggestions.
// Bytes are parsed into an object first, and the readers then reach into its "result". recordsOf()
// fills what both kinds of song record share and leaves the rest to a callback. Missing or
// mistyped values become fallbacks such as empty text, 0 or -1 instead of errors, so a caller that
// must tell a bad reply from an empty one checks the structure itself, as readListAnswer() does.
QString joinedArtistNames(const QJsonValue &artists, const QString &afterEach)
{
    QString text;
    for (const QJsonValue &artist : artists.toArray())
        text += artist.toObject().value(QLatin1String("name")).toString() + afterEach;
    return text;
}

// An integral number within +-2^53, else nothing. Beyond 2^53 a double no longer holds every
// integer, so a larger id could name a neighbouring song.
std::optional<qint64> exactJsonInteger(const QJsonValue &value)
{
    // Both ends are allowed: 9007199254740992 passes, 9007199254740993 does not.
    constexpr qint64 Largest = qint64(1) << 53;
    if (!value.isDouble())
        return std::nullopt;
    // The JSON reader keeps an integer literal exact, so 2^53 + 1 is not taken for 2^53.
    const QVariant exact = value.toVariant();
    if (exact.userType() == QMetaType::LongLong) {
        const qint64 number = exact.toLongLong();
        if (number < -Largest || number > Largest)
            return std::nullopt;
        return number;
    }
    const double number = value.toDouble();
    // For 2.5, trunc() gives 2 and the value is refused, not rounded. The range test also keeps
    // the cast below defined, since a double too large for qint64 must not be converted.
    if (std::trunc(number) != number || std::fabs(number) > double(Largest))
        return std::nullopt;
    return static_cast<qint64>(number);
}

// A duration that is missing or no whole number within +-2^53 is unknown: -1, shown as empty text.
QString durationTextOf(const QJsonObject &song)
{
    // Does not go through jsonInteger(), whose 0 for an unusable value would look like a real
    // duration of 0.
    return durationText(exactJsonInteger(song.value(QLatin1String("duration"))).value_or(-1));
}

// One record per element of the song array, each handed to put; both replies read id, name,
// album and duration alike, and differ in how the record's artists text is written.
template<typename ReadRest, typename Put>
void readRecords(const QJsonArray &elements, ReadRest readRest, Put put)
{
    for (const QJsonValue &element : elements) {
        const QJsonObject song = element.toObject();
        ListedSong listed;
        ItemData &record = listed.record;
        record.id = idText(song.value(QLatin1String("id")));
        record.name = song.value(QLatin1String("name")).toString();
        record.album = song.value(QLatin1String("album")).toObject().value(QLatin1String("name")).toString();
        record.duration = durationTextOf(song);
        listed.artistNames = artistNames(song.value(QLatin1String("artists")));
        listed.albumFacts = albumFactsOf(song);
        readRest(song, record);
        put(std::move(listed));
    }
}

template<typename ReadRest>
QList<ListedSong> recordsOf(const QJsonArray &elements, ReadRest readRest)
{
    QList<ListedSong> songs;
    songs.reserve(elements.size());
    readRecords(elements, readRest, [&songs](ListedSong &&listed) { songs.append(std::move(listed)); });
    return songs;
}

void readSearchArtists(const QJsonObject &song, ItemData &record)
{
    record.artists = searchArtistsText(song.value(QLatin1String("artists")));
}

void readPlaylistArtists(const QJsonObject &track, ItemData &record)
{
    record.artists = playlistArtistsText(track.value(QLatin1String("artists")));
}

QStringList albumArtistsOf(const QJsonObject &album)
{
    const QString single = album.value(QLatin1String("artist")).toObject().value(QLatin1String("name")).toString();
    if (!single.isEmpty())
        return {single};
    return artistNames(album.value(QLatin1String("artists")));
}

// The UTC year of a positive time in milliseconds since 1970, by the civil calendar's arithmetic
// (days to a year of March to February): a QDateTime for each of 10,000 tracks costs more than
// the rest of their facts.
int utcYearOf(qint64 ms)
{
    const qint64 days = ms / 86400000 + 719468; // from 1 March of year 0
    const qint64 era = days / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthFromMarch = (5 * dayOfYear + 2) / 153;
    const qint64 year = yearOfEra + era * 400 + (monthFromMarch >= 10 ? 1 : 0);
    return year > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(year);
}

// Zero and below read as absent: the service writes 0 for an album it has no date of.
int yearOf(const QJsonValue &publishTime)
{
    const qint64 ms = jsonInteger(publishTime);
    if (ms <= 0)
        return 0;
    const int year = utcYearOf(ms);
    return year <= MaxAlbumYear ? year : 0;
}

int trackOf(const QJsonValue &no)
{
    const qint64 track = jsonInteger(no);
    return track >= 1 && track <= MaxTrackNumber ? int(track) : 0;
}

QString discOf(const QJsonValue &cd)
{
    const QString disc = cd.toString();
    if (disc.size() > MaxDiscTextLength)
        return QString();
    for (const QChar c : disc) {
        if (c.category() == QChar::Other_Control)
            return QString();
    }
    return disc;
}

} // namespace

// A result of 0 may be a real 0 or stand for a value that is missing, fractional or too large.
qint64 jsonInteger(const QJsonValue &value)
{
    return exactJsonInteger(value).value_or(0);
}

// An id sent as a JSON string, such as "123", is not a number and comes out as "0".
QString idText(const QJsonValue &value)
{
    return QString::number(jsonInteger(value));
}

bool isSongIdText(const QString &id)
{
    return !id.isEmpty() && id.front() != QLatin1Char('0')
        && std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// Names run together: "A" and "B" give "AB".
QString searchArtistsText(const QJsonValue &artists)
{
    return joinedArtistNames(artists, QString());
}

// A space follows each name, the last one included: "A" and "B" give "A B ".
QString playlistArtistsText(const QJsonValue &artists)
{
    return joinedArtistNames(artists, QStringLiteral(" "));
}

// Drops empty names, so the list can be shorter than the array.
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

// A failed parse or a top-level array gives an empty object.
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
    // Only a count that is no number gives -1; a numeric one such as 2.5 gives 0.
    return count.isDouble() ? jsonInteger(count) : -1;
}

QList<ListedSong> searchReplySongs(const QJsonObject &reply)
{
    return recordsOf(resultArray(reply, QStringLiteral("songs")), readSearchArtists);
}

void searchSongsOf(const QJsonArray &songs, QList<ListedSong>::iterator out)
{
    readRecords(songs, readSearchArtists, [&out](ListedSong &&listed) { *out++ = std::move(listed); });
}

QList<ListedSong> playlistReplyTracks(const QJsonObject &reply)
{
    return recordsOf(resultArray(reply, QStringLiteral("tracks")), readPlaylistArtists);
}

void playlistTracksOf(const QJsonArray &tracks, QList<ListedSong>::iterator out)
{
    readRecords(tracks, readPlaylistArtists, [&out](ListedSong &&listed) { *out++ = std::move(listed); });
}

AlbumFacts albumFactsOf(const QJsonObject &song)
{
    const QJsonObject album = song.value(QLatin1String("album")).toObject();
    AlbumFacts facts;
    facts.coverUrl = album.value(QLatin1String("picUrl")).toString();
    facts.albumArtists = albumArtistsOf(album);
    const QJsonValue publishTime = album.value(QLatin1String("publishTime"));
    const QJsonValue no = song.value(QLatin1String("no"));
    const QJsonValue cd = song.value(QLatin1String("cd"));
    facts.year = yearOf(publishTime);
    facts.track = trackOf(no);
    facts.disc = discOf(cd);
    // A 0 is the service's own "none"; anything else left out was given unusable.
    const auto given = [](const QJsonValue &value) {
        return !value.isUndefined() && !value.isNull() && !(value.isDouble() && value.toDouble() == 0)
            && !(value.isString() && value.toString().isEmpty());
    };
    facts.refused = quint8((facts.year == 0 && given(publishTime) ? RefusedYear : 0)
                           | (facts.track == 0 && given(no) ? RefusedTrack : 0)
                           | (facts.disc.isEmpty() && given(cd) ? RefusedDisc : 0));
    return facts;
}

QString playlistReplyName(const QJsonObject &reply)
{
    return reply.value(QLatin1String("result")).toObject().value(QLatin1String("name")).toString();
}

// A song without a name adds an empty string, keeping one entry per element.
QStringList suggestionNames(const QJsonObject &reply)
{
    QStringList names;
    for (const QJsonValue &song : resultArray(reply, QStringLiteral("songs")))
        names.append(song.toObject().value(QLatin1String("name")).toString());
    return names;
}

namespace {
QString fresh(const QString &text)
{
    return text.isEmpty() ? text : QString(text.constData(), text.size());
}
} // namespace

QString SongTextPack::recurring(const QString &text)
{
    const auto found = m_texts.constFind(text);
    if (found != m_texts.cend())
        return *found;
    const QString copy = fresh(text);
    m_texts.insert(copy);
    return copy;
}

void SongTextPack::pack(ListedSong &song)
{
    ItemData &record = song.record;
    record.name = fresh(record.name);
    record.id = fresh(record.id);
    record.artists = recurring(record.artists);
    record.album = recurring(record.album);
    record.duration = recurring(record.duration);
    song.artistNames = recurring(song.artistNames);
    // An album's cover address and artists recur on each of its songs.
    AlbumFacts &facts = song.albumFacts;
    facts.coverUrl = recurring(facts.coverUrl);
    facts.disc = recurring(facts.disc);
    facts.albumArtists = recurring(facts.albumArtists);
}

QStringList SongTextPack::recurring(const QStringList &names)
{
    const auto found = m_nameLists.constFind(names);
    if (found != m_nameLists.cend())
        return *found;
    QStringList packed;
    packed.reserve(names.size());
    for (const QString &name : names)
        packed.append(recurring(name));
    m_nameLists.insert(packed);
    return packed;
}
