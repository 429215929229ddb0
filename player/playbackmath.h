// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Playback arithmetic on the player's millisecond readings, each taken as an unsigned 32-bit number.

// Whole percent of the whole seconds played; none while the duration is under one second.
std::optional<quint32> playedPercent(quint32 positionMs, quint32 durationMs);

// Where a drag of the position slider (0..99) seeks: whole seconds, scaled by a single-precision fraction.
qint64 seekTargetMs(qint64 durationMs, int sliderValue);

// The play button's accessible name: what its glyph offers, "pause" while a song plays.
QString playButtonName(bool playing);
