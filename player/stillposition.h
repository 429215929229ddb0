// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// Tells a player that stands still from one that plays: fed the player's reading once a
// check, it reports when a player that should be playing ready media has not moved for
// StillChecksToNudge checks in a row.
class StillPositionCheck
{
public:
    static constexpr int StillChecksToNudge = 2;

    // playingReadyMedia: asked to play, and its media loaded and buffered.
    bool isStuck(bool playingReadyMedia, qint64 positionMs);

private:
    qint64 m_lastPositionMs = -1;
    int m_stillChecks = 0;
};
