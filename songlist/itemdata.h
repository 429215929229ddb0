// SPDX-License-Identifier: MIT
#pragma once

#include "download/progresswidth.h"
#include "songlist/songrecord.h"

// The data roles of a song row.
enum SongListRole {
    SourceRole = 256,   // int: 0 the music service, 1 and 2 other sources
    SongRole = 257,     // ItemData
    ProgressRole = 258, // download bar width in pixels: ProgressBarWidth and ProgressNone
    ArtistNamesRole = 259, // QStringList: ListedSong::artistNames
};
