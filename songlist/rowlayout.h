// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>

// A row's width in the window of its first size, for which its parts were placed.
constexpr int FirstRowWidth = 730;

// Where a song row paints its texts and its source dot, in view coordinates.
struct SongRowRects
{
    QRect title;
    QRect artists;
    QRect album;
    QRect duration;
    QRect dot;
};

// A row of the first width has its parts where they always were. The room a wider row has goes
// to the title and the album, two fifths each, and to the artists, one fifth; the duration and
// the dot keep their distance to the row's right end. A narrower row keeps the first layout.
SongRowRects songRowRects(const QRect &row);

// The x of a download bar's right end for ProgressRole's width: the bar fills the row's width
// as it fills the first width.
qreal barRight(const QRect &row, uint progress);
