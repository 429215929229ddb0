// SPDX-License-Identifier: MIT
#include "player/playorder.h"

// Picks rows by arithmetic on row numbers alone and turns the loop setting into text and back; no
// state is kept, so each answer depends only on the arguments. A step is settled by elimination:
// empty list, current row outside it, repeated track, then Previous, so the shuffle and in-order
// cases at the end can count on a valid current row and a forward step.
std::optional<int> rowAfterStep(int current, int rowCount, PlayStep step, LoopStatus loop,
                                std::optional<quint32> shuffleDraw)
{
    if (rowCount <= 0)
        return std::nullopt;
    const bool inList = current >= 0 && current < rowCount;
    if (!inList)
        return step == PlayStep::Previous ? std::nullopt : std::optional<int>(0);
    if (step == PlayStep::SongEnded && loop == LoopStatus::Track)
        return current;
    if (step == PlayStep::Previous) {
        if (current > 0)
            return current - 1;
        return loop == LoopStatus::Playlist ? std::optional<int>(rowCount - 1) : std::nullopt;
    }
    if (shuffleDraw) {
        const int others = rowCount - 1;
        // Also keeps the modulo below from dividing by zero.
        if (others == 0)
            return loop == LoopStatus::Playlist ? std::optional<int>(current) : std::nullopt;
        const int pick = int(*shuffleDraw % quint32(others));
        // Skips over the current row: with 5 rows and current 2, draw 7 gives pick 3 and so row 4,
        // while draw 5 gives row 1.
        return pick < current ? pick : pick + 1;
    }
    if (current + 1 < rowCount)
        return current + 1;
    return loop == LoopStatus::Playlist ? std::optional<int>(0) : std::nullopt;
}

std::optional<int> rowToStart(int currentRow, const QList<int> &selectedRows, int rowCount)
{
    if (rowCount <= 0)
        return std::nullopt;
    if (currentRow >= 0 && currentRow < rowCount && selectedRows.contains(currentRow))
        return currentRow;
    // The selection may hold rows a list since cut short no longer has.
    std::optional<int> first;
    for (const int row : selectedRows) {
        // Takes the lowest valid row whatever the selection's order: {7, 4, 2} with 5 rows gives
        // 2.
        if (row >= 0 && row < rowCount && (!first || row < *first))
            first = row;
    }
    return first ? *first : 0;
}

QString loopStatusName(LoopStatus loop)
{
    switch (loop) {
    case LoopStatus::Track:
        return QStringLiteral("Track");
    case LoopStatus::Playlist:
        return QStringLiteral("Playlist");
    case LoopStatus::None:
        break;
    }
    return QStringLiteral("None");
}

std::optional<LoopStatus> loopStatusFromName(const QString &name)
{
    for (const LoopStatus loop : {LoopStatus::None, LoopStatus::Track, LoopStatus::Playlist}) {
        // Comparing with loopStatusName() keeps both directions in step; case counts, so "track"
        // matches nothing.
        if (name == loopStatusName(loop))
            return loop;
    }
    return std::nullopt;
}
