// SPDX-License-Identifier: MIT
#include "songlist/rowlayout.h"

#include "download/progresswidth.h"

#include <QtGlobal>

namespace {
// The dot's x at the first width, in the view: it does not follow the row's own x.
constexpr int SourceDotX = 713;
} // namespace

SongRowRects songRowRects(const QRect &row)
{
    const int extra = qMax(0, row.width() - FirstRowWidth);
    const int title = extra * 2 / 5;
    const int artists = extra / 5;
    const int album = extra - title - artists;
    const int left = row.x();
    const int lastLine = row.y() + row.height() - 1 - 20;
    SongRowRects rects;
    rects.title = QRect(left + 10, row.y() + 8, 230 + title, 20);
    rects.artists = QRect(left + 260 + title, lastLine, 150 + artists, 20);
    rects.album = QRect(left + 430 + title + artists, lastLine, 220 + album, 20);
    rects.duration = QRect(left + 660 + extra, lastLine, 680, 20);
    rects.dot = QRect(SourceDotX + extra, row.y() + 10, 10, 10);
    return rects;
}

qreal barRight(const QRect &row, uint progress)
{
    return row.x() + qreal(progress) * row.width() / ProgressBarWidth;
}
