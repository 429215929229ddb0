// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

class QMediaPlayer;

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

// GStreamer can drop a state change: when the Qt back end pauses and resumes the pipeline for
// buffering at the moment the pipeline finishes prerolling, the pipeline stays paused while the
// player reports that it plays, and the song never starts. A player found standing still is
// given its media anew and started again where it stood.
class StalledStartGuard : public QObject
{
public:
    static constexpr int CheckIntervalMs = 1000;

    StalledStartGuard(QMediaPlayer *player, QObject *parent);

private:
    void check();

    QMediaPlayer *m_player;
    QTimer m_timer;
    StillPositionCheck m_check;
};
