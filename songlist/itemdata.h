// SPDX-License-Identifier: MIT
#pragma once

#include "download/progresswidth.h"
#include "service/songrecord.h"

// The data roles of a song row.
enum SongListRole {
    SourceRole = 256,   // int: 0 the music service, 1 and 2 other sources
    SongRole = 257,     // ItemData
    ProgressRole = 258, // download bar width in pixels: ProgressBarWidth, ProgressNone
    ArtistNamesRole = 259, // QStringList: ListedSong::artistNames
    NowPlayingRole = 260,  // bool: the row whose song plays
    RetryRole = 261,       // int: the download attempt the row waits to start, 0 when it waits for none
    FailureRole = 262,     // QString: why the row's last download failed, in a few words; empty if none
    QueuedRole = 263,      // bool: the song waits in the download queue for its first attempt
    AlbumFactsRole = 264,  // AlbumFacts: ListedSong::albumFacts
};
