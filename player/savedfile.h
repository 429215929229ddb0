// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The path of a song saved in the folder: an .mp3 file whose tag carries the song's id (TXXX
// "QUAVEL_SONG_ID"); empty when there is none.
QString savedSongFile(const QString &folder, const QString &songId);
