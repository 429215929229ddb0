// SPDX-License-Identifier: MIT
#pragma once

#include "download/songtags.h"

#include <QString>
#include <QVector>

// A download folder of songs saved before, for the benchmarks of a full folder.
namespace bench {

// The first count songs of the stand-in's playlist of different songs (ids GeneratedSongBase + 1
// onwards), as their tags name them.
QVector<SongTags> generatedSongs(int count);

// Saves the songs into the folder as the program saves them: under their file names, each with
// its ID3v2 tag in front of a few frames of MPEG audio.
void writeSavedSongs(const QString &folder, const QVector<SongTags> &songs);

} // namespace bench
