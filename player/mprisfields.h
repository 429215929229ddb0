// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Values the desktop's media controls exchange with the player, in MPRIS units (microseconds).

// The object path that names a song: every byte outside [A-Za-z0-9] of the id's UTF-8 is written
// as "_" and two hex digits, so each id, even one from a hostile reply, gives its own valid path.
QString mprisTrackPath(const QString &songId);

// Where a relative seek lands, in milliseconds: a target before the start is the start; one past
// the end of a song of known length gives none, since that would mean "next song".
std::optional<qint64> mprisSeekTargetMs(qint64 positionMs, qint64 offsetUs, qint64 durationMs);

// Whether an absolute position lies in the song; others are ignored. A song of unknown length
// (duration 0 or less) takes any position from the start on.
bool mprisPositionInSong(qint64 positionUs, qint64 durationMs);
