// SPDX-License-Identifier: MIT
#include "player/mprisadaptors.h"

#include "player/mprisfields.h"
#include "player/playbackcontroller.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDebug>
#include <QMediaContent>
#include <QMediaPlayer>
#include <QMetaType>
#include <QUrl>
#include <QWidget>

namespace {
// Puts the playback controller on the session bus as an MPRIS player. Calls from clients arrive at
// the adaptors, which check them against the player's state, convert units and pass them on as
// controller commands. In the other direction, signals from the controller and its player lead to
// announceChanges, which reads the watched properties back through the player adaptor, compares
// them with the values last seen and sends only the differences. Nothing is sent that way until
// publish has succeeded, though the comparison runs from construction on.
const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString ServiceName = QStringLiteral("org.mpris.MediaPlayer2.quavel");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// What a client reads when nothing is loaded.
const QString NoTrackPath = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
// MPRIS counts time in microseconds, the player in milliseconds.
constexpr qint64 UsPerMs = 1000;

// Position changes as the song plays and is announced only through Seeked.
const char *const WatchedProperties[] = {"PlaybackStatus", "LoopStatus", "Shuffle", "Metadata", "Volume",
                                         "CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"};

void warnOff(const QString &reason)
{
    qWarning().noquote() << "media controls are off:" << reason;
}
} // namespace

MprisObject::MprisObject(PlaybackController *playback, QWidget *window)
    : QObject(window)
    , m_playback(playback)
    , m_bus(QString())
{
    // Metadata holds an object path; without a comparator every two maps would compare unequal.
    static const bool comparable = QMetaType::registerEqualsComparator<QDBusObjectPath>();
    Q_UNUSED(comparable)

    new MprisRootAdaptor(this, window);
    // Set before the connections and the first announceChanges below, which read the properties
    // through it.
    m_playerAdaptor = new MprisPlayerAdaptor(this, playback);

    connect(playback, &PlaybackController::volumeChanged, this, &MprisObject::announceChanges);
    // Whether there is a next row changes with the list and the play order.
    connect(playback, &PlaybackController::orderChanged, this, &MprisObject::announceChanges);
    connect(playback, &PlaybackController::seeked, this, &MprisObject::announceSeek);
    connect(playback, &PlaybackController::playerMade, this, &MprisObject::watchPlayer);
    // The cover and the lyrics come some time after the song.
    connect(playback, &PlaybackController::extrasChanged, this, &MprisObject::announceChanges);
    // A player made before this object is watched here, one made later through playerMade.
    if (playback->player())
        watchPlayer(playback->player());
    // Not published yet, so this sends nothing: it records the starting values, and the first
    // signal on the bus then carries only what has changed since.
    announceChanges();
}

bool MprisObject::publish(const QDBusConnection &bus)
{
    if (!bus.isConnected()) {
        warnOff(QStringLiteral("no session bus (%1)").arg(bus.lastError().message()));
        return false;
    }
    m_bus = bus;
    // The object is exported before the name is taken, so a client that sees the name appear finds
    // the object already there. ExportAdaptors exposes the adaptors alone, not this object's own
    // slots or properties.
    if (!m_bus.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors)) {
        warnOff(QStringLiteral("%1 is taken on the session bus").arg(ObjectPath));
        return false;
    }
    // For process 4321 this gives "org.mpris.MediaPlayer2.quavel.instance4321"; it is requested
    // only when the plain name is refused.
    const QString instanceName = ServiceName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
    if (!m_bus.registerService(ServiceName) && !m_bus.registerService(instanceName)) {
        m_bus.unregisterObject(ObjectPath);
        warnOff(QStringLiteral("the session bus refused %1 (%2)").arg(instanceName, m_bus.lastError().message()));
        return false;
    }
    // Set before showExtras, so that a change it brings about is already sent.
    m_published = true;
    // Its Metadata shows the cover and the lyrics: only now are they worth asking for.
    m_playback->showExtras();
    return true;
}

void MprisObject::watchPlayer(QMediaPlayer *player)
{
    connect(player, &QMediaPlayer::stateChanged, this, &MprisObject::announceChanges);
    connect(player, &QMediaPlayer::mediaChanged, this, &MprisObject::announceChanges);
    connect(player, &QMediaPlayer::durationChanged, this, &MprisObject::announceChanges);
}

void MprisObject::announceSeek(qint64 positionMs)
{
    emit m_playerAdaptor->Seeked(positionMs * UsPerMs);
}

void MprisObject::announceChanges()
{
    QVariantMap changed;
    // Each name must match a Q_PROPERTY of the player adaptor exactly: property() gives an invalid
    // value for an unknown one, which equals the missing entry in m_announced, so it would never
    // be announced.
    for (const char *name : WatchedProperties) {
        const QVariant value = m_playerAdaptor->property(name);
        const QString key = QLatin1String(name);
        if (m_announced.value(key) != value) {
            changed.insert(key, value);
            m_announced.insert(key, value);
        }
    }
    // The values were recorded above even when unpublished, so changes from before publish are not
    // sent late.
    if (!m_published || changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The three arguments PropertiesChanged requires: the interface, the changed values and the
    // names of properties invalidated without a value. The last list is empty because each change
    // carries its value.
    signal << PlayerInterface << changed << QStringList();
    m_bus.send(signal);
}

MprisRootAdaptor::MprisRootAdaptor(MprisObject *object, QWidget *window)
    : QDBusAbstractAdaptor(object)
    , m_window(window)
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
    // Clears the minimized bit alone, so a window that was maximized before it was minimized comes
    // back maximized.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MprisRootAdaptor::Quit()
{
    // Queued, so the answer to Quit leaves before the event loop ends.
    QMetaObject::invokeMethod(m_window, &QWidget::close, Qt::QueuedConnection);
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisObject *object, PlaybackController *playback)
    : QDBusAbstractAdaptor(object)
    , m_object(object)
    , m_playback(playback)
{
}

QMediaPlayer *MprisPlayerAdaptor::player() const
{
    return m_playback->player();
}

bool MprisPlayerAdaptor::hasSong() const
{
    return m_playback->songLoaded();
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    // Before the controller has made a player, the status reads as stopped.
    switch (player() ? player()->state() : QMediaPlayer::StoppedState) {
    case QMediaPlayer::PlayingState:
        return QStringLiteral("Playing");
    case QMediaPlayer::PausedState:
        return QStringLiteral("Paused");
    case QMediaPlayer::StoppedState:
        break;
    }
    return QStringLiteral("Stopped");
}

QString MprisPlayerAdaptor::loopStatus() const
{
    return loopStatusName(m_playback->loopStatus());
}

void MprisPlayerAdaptor::setLoopStatus(const QString &name)
{
    if (const std::optional<LoopStatus> loop = loopStatusFromName(name))
        m_playback->setLoopStatus(*loop);
    // Reads the status back from the controller, so clients are told what it now holds; after an
    // unknown name nothing differs and nothing is sent.
    m_object->announceChanges();
}

bool MprisPlayerAdaptor::shuffle() const
{
    return m_playback->shuffle();
}

void MprisPlayerAdaptor::setShuffle(bool shuffle)
{
    m_playback->setShuffle(shuffle);
    m_object->announceChanges();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    QVariantMap fields;
    // Without a song the map holds the track id alone. Past this check player() is used without a
    // null test, here and in the commands below, so songLoaded() must be true only while a player
    // exists.
    if (!hasSong()) {
        fields.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(NoTrackPath)));
        return fields;
    }
    const ItemData &song = m_playback->playingSong();
    fields.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(mprisTrackPath(song.id))));
    fields.insert(QStringLiteral("xesam:title"), song.name);
    fields.insert(QStringLiteral("xesam:artist"), m_playback->playingArtists());
    fields.insert(QStringLiteral("xesam:album"), song.album);
    fields.insert(QStringLiteral("xesam:url"), song.pageUrl);
    // The length is left out until the duration is known; durationChanged then has the metadata
    // announced again. 183000 ms becomes 183000000.
    if (player()->duration() > 0)
        fields.insert(QStringLiteral("mpris:length"), qlonglong(player()->duration() * UsPerMs));
    const QString cover = m_playback->playingCoverFile();
    // The cover file and the lyrics may be missing at first; extrasChanged announces the map again
    // with them.
    if (!cover.isEmpty())
        fields.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(cover).toString());
    const QString lyrics = m_playback->playingLyrics();
    if (!lyrics.isEmpty())
        fields.insert(QStringLiteral("xesam:asText"), lyrics);
    return fields;
}

double MprisPlayerAdaptor::volume() const
{
    return m_playback->volume() / 100.0;
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    // Rounded, then clamped: 0.456 gives 46, 1.5 gives 100 and -0.2 gives 0. No announcement is
    // needed here, since the controller's volumeChanged leads to one.
    const int percent = qBound(0, qRound(volume * 100), 100);
    m_playback->setVolume(percent);
}

qlonglong MprisPlayerAdaptor::position() const
{
    return player() ? player()->position() * UsPerMs : 0;
}

bool MprisPlayerAdaptor::canGoNext() const
{
    return m_playback->canGoNext();
}

bool MprisPlayerAdaptor::canGoPrevious() const
{
    return m_playback->canGoPrevious();
}

void MprisPlayerAdaptor::Next()
{
    m_playback->goNext();
}

void MprisPlayerAdaptor::Previous()
{
    m_playback->goPrevious();
}

void MprisPlayerAdaptor::Play()
{
    // The controller's command is a toggle, so the state is checked first: without that, Play on a
    // playing song would pause it. A paused and a stopped song both start.
    if (hasSong() && player()->state() != QMediaPlayer::PlayingState)
        m_playback->togglePlay();
}

void MprisPlayerAdaptor::Pause()
{
    // Only a playing song is toggled; Pause on a paused or stopped one must not start it.
    if (hasSong() && player()->state() == QMediaPlayer::PlayingState)
        m_playback->togglePlay();
}

void MprisPlayerAdaptor::PlayPause()
{
    if (hasSong())
        m_playback->togglePlay();
}

void MprisPlayerAdaptor::Stop()
{
    if (hasSong() && player()->state() != QMediaPlayer::StoppedState)
        m_playback->stop();
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    if (!hasSong())
        return;
    // The position and the duration go in as milliseconds, the client's offset as microseconds;
    // the target comes back in milliseconds, or empty.
    const std::optional<qint64> target = mprisSeekTargetMs(player()->position(), Offset, player()->duration());
    // Past the end means the next song.
    if (!target)
        Next();
    else
        m_playback->seekTo(*target);
}

// A request that fails one of the checks is dropped, not clamped to the song and not turned into a
// step to the next one as in Seek.
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
{
    // A position meant for another song is stale: the client has not seen the change yet.
    if (!hasSong() || TrackId.path() != mprisTrackPath(m_playback->playingSong().id)
        || !mprisPositionInSong(Position, player()->duration()))
        return;
    // Whole milliseconds, the rest cut off: 90500999 seeks to 90500.
    m_playback->seekTo(Position / UsPerMs);
}
