// SPDX-License-Identifier: MIT
#pragma once

#include "download/hostbackoff.h"

#include <QElapsedTimer>

class BatchCovers;
class DownloadBatch;
class QNetworkAccessManager;
class QThreadPool;
class SavedSongIndex;

// What the running entries of one queue share: the connections, the queue (its names), the
// folder's saved songs, the hosts that asked to be left alone, and whether the queue waits for
// its host to answer again.
struct FetchShared
{
    QNetworkAccessManager *network = nullptr;
    DownloadBatch *queue = nullptr;
    SavedSongIndex *savedSongs = nullptr;
    BatchCovers *covers = nullptr;
    // Where partial files are made, and where finished songs are tagged, synced and renamed and
    // the files beside them written: apart, so that a transfer never waits for its file behind
    // the syncs of songs before it.
    QThreadPool *making = nullptr;
    QThreadPool *saving = nullptr;
    HostBackoff backoff;
    QElapsedTimer clock;
    bool outage = false;
};
