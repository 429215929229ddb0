// SPDX-License-Identifier: MIT
#pragma once

#include "songlist/itemdata.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

class QAbstractSlider;
class QDBusObjectPath;
class QMediaPlayer;

// The window's player as the desktop's media controls and media keys see it: the object at
// /org/mpris/MediaPlayer2 that carries the two MPRIS adaptors. It reads the player and the volume
// slider and keeps no playback state of its own; commands that the window's widgets also give
// are handed back to the window as requests, so both take the same path.
class MediaControls : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaControls)

public:
    MediaControls(QMediaPlayer *player, QAbstractSlider *volume, QObject *parent);

    // Exports the object and takes "org.mpris.MediaPlayer2.quavel", or the per-process name when
    // another instance holds it. On failure one warning line is written and nothing stays exported.
    bool publish(const QDBusConnection &bus);

    // The record of the song the window hands to the player, with each of its artists' names.
    void setSong(const ItemData &song, const QStringList &artistNames);
    // A seek the window made itself, so clients move their position display.
    void announceSeek(qint64 positionMs);

    // org.mpris.MediaPlayer2.Player, read by the adaptor.
    bool hasSong() const;
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qint64 positionUs() const;
    double volume() const;

    void setVolume(double volume);
    void play();
    void pause();
    void playPause();
    void stop();
    void seek(qint64 offsetUs);
    void setPosition(const QDBusObjectPath &track, qint64 positionUs);

signals:
    void raiseRequested();
    void quitRequested();
    void playPauseRequested();
    void stopRequested();
    void volumeRequested(int percent);
    void seeked(qint64 positionUs);

private:
    // Sends PropertiesChanged for each watched property whose value moved since the last call.
    void announceChanges();

    QMediaPlayer *m_player = nullptr;
    // The slider goes with the window's widgets, before the player that may still report.
    QPointer<QAbstractSlider> m_volume;
    // Read through its properties, so a change is announced with the value a client would read.
    QObject *m_playerAdaptor = nullptr;
    ItemData m_song;
    QStringList m_artistNames;
    QDBusConnection m_bus;
    bool m_published = false;
    QVariantMap m_announced;
};
