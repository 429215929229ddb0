// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class MprisPlayerAdaptor;
class PlaybackController;
class QMediaPlayer;
class QWidget;

// The player as the desktop's media controls and media keys see it: the object at
// /org/mpris/MediaPlayer2 that carries the two adaptors, its name on the bus and the
// announcements of what changed. The adaptors read the playback controller and turn each call
// into the controller's own command, the one the window's widgets use.
class MprisObject : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MprisObject)

public:
    MprisObject(PlaybackController *playback, QWidget *window);

    // Exports the object and takes "org.mpris.MediaPlayer2.quavel", or the per-process name when
    // another instance holds it. On failure one warning line is written and nothing stays exported.
    bool publish(const QDBusConnection &bus);
    // A seek, so clients move their position display.
    void announceSeek(qint64 positionMs);
    // Sends PropertiesChanged for each watched property whose value moved since the last call.
    void announceChanges();

private:
    // Follows the player once the controller has made it.
    void watchPlayer(QMediaPlayer *player);

    PlaybackController *m_playback;
    MprisPlayerAdaptor *m_playerAdaptor = nullptr;
    QDBusConnection m_bus;
    bool m_published = false;
    QVariantMap m_announced;
};

// org.mpris.MediaPlayer2: who the player is and what the desktop may ask of the window.
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MprisRootAdaptor)
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    MprisRootAdaptor(MprisObject *object, QWidget *window);

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise();
    void Quit();

private:
    QWidget *m_window;
};

// org.mpris.MediaPlayer2.Player: the playing song, play, pause, seek and volume, and the list:
// next, previous, loop and shuffle.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MprisPlayerAdaptor)
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ hasSong)
    Q_PROPERTY(bool CanPause READ hasSong)
    Q_PROPERTY(bool CanSeek READ hasSong)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    MprisPlayerAdaptor(MprisObject *object, PlaybackController *playback);

    QString playbackStatus() const;
    QString loopStatus() const;
    // An unknown name is ignored.
    void setLoopStatus(const QString &name);
    // The player knows one speed only; a client's request for another is ignored.
    double rate() const { return 1.0; }
    void setRate(double) {}
    bool shuffle() const;
    void setShuffle(bool shuffle);
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool hasSong() const;
    bool canControl() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath &TrackId, qlonglong Position);
    // No address scheme is offered (SupportedUriSchemes is empty), so there is nothing to open.
    void OpenUri(const QString &) {}

signals:
    void Seeked(qlonglong Position);

private:
    QMediaPlayer *player() const;

    MprisObject *m_object;
    PlaybackController *m_playback;
};
