// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// Which row of the list as shown plays next. Rows are those of the filter model, in its order.

// What the desktop calls the loop setting (MPRIS LoopStatus): none, the same song again, or the
// list from its first row again after its last.
enum class LoopStatus { None, Track, Playlist };

// How playback moves on: a song that played to its end, or the Next and Previous commands.
enum class PlayStep { SongEnded, Next, Previous };

// A row that cannot play is skipped, and so is the row after it, but not more than this many in a row.
constexpr int MaxRowsSkippedInARow = 3;

// Previous within this time of a song's start goes to the row before; later, to the song's start.
constexpr qint64 PreviousGoesBackWithinMs = 3000;

// The row after a step from current (-1: the playing song is not in the list, so the first row
// comes next) in a list of rowCount rows; none: playback stops. With shuffle, shuffleDraw (any
// number, from a random source) picks one of the other rows for SongEnded and Next; Previous
// always goes to the row before in the list's order. Loop Track repeats the song that ended,
// while Next and Previous still move; Loop Playlist goes round from the last row to the first
// and back.
std::optional<int> rowAfterStep(int current, int rowCount, PlayStep step, LoopStatus loop,
                                std::optional<quint32> shuffleDraw = std::nullopt);

// The row the play button starts when no song is loaded: the current row when it is selected,
// else the first selected one, else the first row; none for an empty list.
std::optional<int> rowToStart(int currentRow, const QList<int> &selectedRows, int rowCount);

// MPRIS names of the loop settings ("None", "Track", "Playlist"); none for an unknown name.
QString loopStatusName(LoopStatus loop);
std::optional<LoopStatus> loopStatusFromName(const QString &name);
