// SPDX-License-Identifier: MIT
#pragma once

#include "songlist/itemdata.h"

#include <QByteArray>
#include <QString>

namespace standin {
class StandInServer;
}

// The file name a song is saved under, its artists as the stand-in names them; with its id
// beside the title when an earlier song held the name.
QString savedFileName(const standin::StandInServer &server, const ItemData &song, bool highQuality,
                      bool colliding = false);
// The same with the artists as the list showed them, which the program names the file by: a
// reply of the wrong shape may list other artists than the stand-in's record of that id.
QString listedFileName(const ListedSong &song, bool highQuality, bool colliding = false,
                       const QString &extension = QStringLiteral(".mp3"));

// Where a downloaded song ended: whole on disk, named in the failure log, or neither.
enum class SongOutcome { Saved, Logged, Lost };

// folder ends with "/", as the download folder setting does. A song counts as saved only when
// its file (by its name, or any song file of the quality whose tag carries its id) holds exactly
// the stand-in's audio behind its tag (holdsServedAudio) and no partial file is left beside it; logged
// when log.txt holds its line and no cut-off copy of it is left under its name.
SongOutcome songOutcome(const standin::StandInServer &server, const QString &folder, const ItemData &song,
                        bool highQuality);
// The same for a song as the list showed it.
SongOutcome songOutcome(const standin::StandInServer &server, const QString &folder, const ListedSong &song,
                        bool highQuality);

const char *outcomeName(SongOutcome outcome);
