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

// A song as a reply lists it. The record's artists text has lost where one name ends and the
// next begins; a saved song's tag names each artist on its own.
struct ListedSong
{
    ItemData record;
    QStringList artistNames;
};

// The data roles of a song row.
enum SongListRole {
    SourceRole = 256,   // int: 0 the music service, 1 and 2 other sources
    SongRole = 257,     // ItemData
    ProgressRole = 258, // download bar width in pixels, see below
    ArtistNamesRole = 259, // QStringList: ListedSong::artistNames
    NowPlayingRole = 260,  // bool: the row whose song plays
    RetryRole = 261,       // int: the download attempt the row waits to start, 0 when it waits for none
    FailureRole = 262,     // QString: why the row's last download failed, in a few words; empty if none
    QueuedRole = 263,      // bool: the song waits in the download queue for its first attempt
};

// ProgressRole values: 0..729 while downloading, 730 done, anything above means "no bar".
constexpr int ProgressBarWidth = 730;
constexpr int ProgressNone = 740;

// A QVariant that holds no ItemData reads back as a record of empty texts.
inline ItemData itemDataFromVariant(const QVariant &value)
{
    return value.value<ItemData>();
}
