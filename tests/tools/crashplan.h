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
    // A keyword search of catalogue songs scrolled to its end; rows then counts into the rows
    // below the first page (pagedRow).
    bool paged = false;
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
    // [download] parallel of the run's service.ini.
    int parallel = 3;
    // The stand-in is stopped this long after the run started, for outageMs, and started again
    // on the same ports; -1: never.
    int outageAtMs = -1;
    int outageMs = 0;
    // This long after the first batch was asked for, a song the run has asked for and the queue
    // holds is cancelled: the one cancelPick counts to among those asked so far. -1: none.
    int cancelAtMs = -1;
    int cancelPick = 0;
};

Plan planOf(quint32 seed);

// A keyword search's page.
constexpr int PageSize = 30;

// The playlist rows a plan may pick lie below this.
constexpr int PlaylistRowsPicked = 8;

// A paged batch's keyword, and the list row that its pick counts to among those listed.
QString pagedKeyword();
int pagedRow(int pick, int listed);

// Songs whose download fails in every run (the failure log then names them), beside those
// without audio in a quality.
bool alwaysFails(std::int64_t songId);

} // namespace crash
