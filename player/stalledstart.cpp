// SPDX-License-Identifier: MIT
#include "player/stalledstart.h"

#include "service/trace.h"

#include <QMediaContent>
#include <QMediaPlayer>

StalledStartGuard::StalledStartGuard(QMediaPlayer *player, QObject *parent)
    : QObject(parent)
    , m_player(player)
{
    m_timer.setInterval(CheckIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &StalledStartGuard::check);
    connect(player, &QMediaPlayer::stateChanged, this, [this](QMediaPlayer::State state) {
        if (state == QMediaPlayer::PlayingState)
            m_timer.start();
        else
            m_timer.stop();
    });
}

void StalledStartGuard::check()
{
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    const bool ready = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia;
    const bool playing = m_player->state() == QMediaPlayer::PlayingState;
    const qint64 position = m_player->position();
    if (!m_check.isStuck(playing && ready, position))
        return;
    // The back end takes a pause, a play and even a stop of a paused pipeline as part of the
    // change in progress; only loading the media anew resets the pipeline.
    qCDebug(quavelTrace) << "playback stands still at" << position << "ms, reloading";
    m_player->setMedia(m_player->media());
    m_player->play();
    if (position > 0)
        m_player->setPosition(position);
}
