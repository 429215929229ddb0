// SPDX-License-Identifier: MIT
#include "app/formgrowth.h"

#include <QPair>
#include <QtGlobal>

namespace {
// The start and the length along one axis.
QPair<int, int> anchoredSpan(int start, int length, bool nearAnchored, bool farAnchored, int growth)
{
    // Also covers a widget anchored to neither side, which stays where it was placed.
    if (!farAnchored)
        return {start, length};
    if (nearAnchored)
        return {start, length + growth};
    return {start + growth, length};
}
} // namespace

// The two axes are worked out apart. With growth 100 x 50, a widget at (10, 20) sized 200 x 30 and
// anchored left, right and bottom ends at (10, 70) sized 300 x 30.
QRect anchoredGeometry(const QRect &first, Qt::Edges anchors, const QSize &growth)
{
    const QPair<int, int> across = anchoredSpan(first.x(), first.width(), anchors & Qt::LeftEdge,
                                                anchors & Qt::RightEdge, qMax(0, growth.width()));
    const QPair<int, int> down = anchoredSpan(first.y(), first.height(), anchors & Qt::TopEdge,
                                              anchors & Qt::BottomEdge, qMax(0, growth.height()));
    return QRect(across.first, down.first, across.second, down.second);
}
