// SPDX-License-Identifier: MIT
#include "player/mprisadaptors.h"

#include "player/mediacontrols.h"

MprisRootAdaptor::MprisRootAdaptor(MediaControls *controls)
    : QDBusAbstractAdaptor(controls)
    , m_controls(controls)
{
}

QString MprisRootAdaptor::identity() const
{
    return QStringLiteral("Quavel");
}

QString MprisRootAdaptor::desktopEntry() const
{
    return QStringLiteral("quavel");
}

void MprisRootAdaptor::Raise()
{
    emit m_controls->raiseRequested();
}

void MprisRootAdaptor::Quit()
{
    emit m_controls->quitRequested();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MediaControls *controls)
    : QDBusAbstractAdaptor(controls)
    , m_controls(controls)
{
    connect(controls, &MediaControls::seeked, this, &MprisPlayerAdaptor::Seeked);
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return m_controls->playbackStatus();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return m_controls->metadata();
}

double MprisPlayerAdaptor::volume() const
{
    return m_controls->volume();
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    m_controls->setVolume(volume);
}

qlonglong MprisPlayerAdaptor::position() const
{
    return m_controls->positionUs();
}

bool MprisPlayerAdaptor::hasSong() const
{
    return m_controls->hasSong();
}

void MprisPlayerAdaptor::Pause()
{
    m_controls->pause();
}

void MprisPlayerAdaptor::PlayPause()
{
    m_controls->playPause();
}

void MprisPlayerAdaptor::Stop()
{
    m_controls->stop();
}

void MprisPlayerAdaptor::Play()
{
    m_controls->play();
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    m_controls->seek(Offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
{
    m_controls->setPosition(TrackId, Position);
}
