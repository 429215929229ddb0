// SPDX-License-Identifier: MIT
#pragma once

#include "player/stillposition.h"

#include <QObject>
#include <QTimer>

class QMediaPlayer;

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
