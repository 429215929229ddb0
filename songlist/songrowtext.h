// SPDX-License-Identifier: MIT
#pragma once

#include "songlist/itemdata.h"

#include <QString>

// What a screen reader says of a row's download: a bar width of ProgressRole as a state.
QString downloadStateText(uint progress);

// A row read aloud: title, artists, album, duration and download state, empty fields left out.
QString songRowText(const ItemData &record, uint progress);

// The row of the song that plays: "正在播放" comes first.
QString nowPlayingRowText(const QString &rowText);
