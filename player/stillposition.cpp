// SPDX-License-Identifier: MIT
#include "player/stillposition.h"

// Counts checks without movement: readings 500, 500, 500 give false, false, true. The count then
// restarts, so a lasting standstill is reported every second check.
bool StillPositionCheck::isStuck(bool playingReadyMedia, qint64 positionMs)
{
    if (!playingReadyMedia || positionMs != m_lastPositionMs) {
        m_lastPositionMs = playingReadyMedia ? positionMs : -1;
        m_stillChecks = 0;
        return false;
    }
    if (++m_stillChecks < StillChecksToNudge)
        return false;
    m_stillChecks = 0;
    return true;
}
