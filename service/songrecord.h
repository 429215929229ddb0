// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

// One song as the list holds it; a copy rides in each row under SongRole.
struct ItemData
{
    QString name;
    QString id;
    QString artists;
    QString album;
    QString mediaUrl;
    QString duration;
    QString pageUrl;
};

Q_DECLARE_METATYPE(ItemData)

// What the service tells of a song's album and its place on it, for the saved song's tags.
struct AlbumFacts
{
    QString coverUrl;         // "album" -> "picUrl"; empty when none
    QStringList albumArtists; // "album" -> "artist" -> "name", or each "name" of "album" -> "artists"
    int year = 0;             // UTC year of "album" -> "publishTime"; 0 when absent or unusable
    int track = 0;            // "no", 1 and up; 0 when absent or unusable
    QString disc;             // "cd" as the service wrote it ("1", "01", "1/2"); empty when absent
    // Of year, track and disc, those the service gave in a form no tag takes (RefusedFact bits).
    quint8 refused = 0;
};

enum RefusedFact : quint8 { RefusedYear = 1, RefusedTrack = 2, RefusedDisc = 4 };

Q_DECLARE_METATYPE(AlbumFacts)

// A song as a reply lists it. The record's artists text has lost where one name ends and the
// next begins; a saved song's tag names each artist on its own.
struct ListedSong
{
    ItemData record;
    QStringList artistNames;
    AlbumFacts albumFacts;
};

// A QVariant that holds no ItemData reads back as a record of empty texts.
inline ItemData itemDataFromVariant(const QVariant &value)
{
    return value.value<ItemData>();
}
