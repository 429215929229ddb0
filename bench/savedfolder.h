// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A download folder of songs saved before, for the benchmarks of a full folder.
namespace bench {

// Saves the first count songs of the stand-in's playlist of different songs (ids
// GeneratedSongBase + 1 onwards) into the folder as the program saves them: under their file
// names, each with its ID3v2 tag in front of a few frames of MPEG audio.
void writeSavedSongs(const QString &folder, int count);

} // namespace bench
