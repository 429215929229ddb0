// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <QVector>

#include <cstdint>

// What one run of the window does in the crash test, made from the kill's seed alone: the killed
// run and the run that completes its batches after the kill both make it from the same seed.
namespace crash {

// The download folders the chooser may pick, below the working directory. The first is also the
// program's default folder.
const QStringList &folderNames();

struct PlannedBatch
{
    std::int64_t playlistId = 0;     // 0: a search that lists exactly songIds, all selected
    QVector<std::int64_t> songIds;   // in the order the stand-in lists them
    QVector<int> rows;               // a playlist's rows that are selected
    bool highQuality = false;
    int gapMs = 0; // the pause before this batch, while the earlier ones run
};

struct Plan
{
    // -1: the folder stays; an index of folderNames(); folderNames().size(): the chooser is cancelled.
    int folderChoice = -1;
    QVector<PlannedBatch> batches;
    int quitAtMs = -1; // the window is closed this long after it is up; -1: never
};

Plan planOf(quint32 seed);

// The playlist rows a plan may pick lie below this.
constexpr int PlaylistRowsPicked = 8;

// Songs whose download fails in every run (the failure log then names them), beside those
// without audio in a quality.
bool alwaysFails(std::int64_t songId);

} // namespace crash
