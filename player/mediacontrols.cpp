// SPDX-License-Identifier: MIT
#include "player/mediacontrols.h"

#include "player/mprisadaptors.h"
#include "player/mprisfields.h"

#include <QAbstractSlider>
#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDebug>
#include <QMediaContent>
#include <QMediaPlayer>
#include <QMetaType>

namespace {
// Presents a media player and a volume slider on D-Bus as an MPRIS player. Signals from both lead
// to announceChanges, which reads the watched properties from the player adaptor, compares them
// with m_announced and, once publish has succeeded, sends the differences. Play, pause, stop and
// volume commands leave as signals for the owner to carry out, while seek and setPosition move the
// player directly. The bus counts time in microseconds and the player in milliseconds, so UsPerMs
// converts between them.
const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString ServiceName = QStringLiteral("org.mpris.MediaPlayer2.quavel");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// What a client reads when nothing is loaded.
const QString NoTrackPath = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
constexpr qint64 UsPerMs = 1000;

// Position changes as the song plays and is announced only through Seeked.
const char *const WatchedProperties[] = {"PlaybackStatus", "Metadata", "Volume", "CanPlay", "CanPause", "CanSeek"};

void warnOff(const QString &reason)
{
    qWarning().noquote() << "media controls are off:" << reason;
}
} // namespace

MediaControls::MediaControls(QMediaPlayer *player, QAbstractSlider *volume, QObject *parent)
    : QObject(parent)
    , m_player(player)
    , m_volume(volume)
    , m_bus(QString())
{
    // Metadata holds an object path; without a comparator every two maps would compare unequal.
    static const bool comparable = QMetaType::registerEqualsComparator<QDBusObjectPath>();
    Q_UNUSED(comparable)

    new MprisRootAdaptor(this);
    m_playerAdaptor = new MprisPlayerAdaptor(this);

    connect(m_player, &QMediaPlayer::stateChanged, this, &MediaControls::announceChanges);
    connect(m_player, &QMediaPlayer::mediaChanged, this, &MediaControls::announceChanges);
    connect(m_player, &QMediaPlayer::durationChanged, this, &MediaControls::announceChanges);
    connect(volume, &QAbstractSlider::valueChanged, this, &MediaControls::announceChanges);
    // Fills m_announced with the starting values; nothing is sent yet, as m_published is still
    // false.
    announceChanges();
}

bool MediaControls::publish(const QDBusConnection &bus)
{
    if (!bus.isConnected()) {
        warnOff(QStringLiteral("no session bus (%1)").arg(bus.lastError().message()));
        return false;
    }
    // Kept in the member because announceChanges sends its later signals over the same connection.
    m_bus = bus;
    // The object is exported before a name is taken, so a client that sees the name appear already
    // finds the object behind it.
    if (!m_bus.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors)) {
        warnOff(QStringLiteral("%1 is taken on the session bus").arg(ObjectPath));
        return false;
    }
    // Process 4321 would get "org.mpris.MediaPlayer2.quavel.instance4321"; the word before the
    // number matters, since an element of a bus name may not begin with a digit.
    const QString instanceName = ServiceName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
    // The per-process name is tried only when the plain one is refused.
    if (!m_bus.registerService(ServiceName) && !m_bus.registerService(instanceName)) {
        m_bus.unregisterObject(ObjectPath);
        warnOff(QStringLiteral("the session bus refused %1 (%2)").arg(instanceName, m_bus.lastError().message()));
        return false;
    }
    m_published = true;
    return true;
}

// While no media is loaded metadata() leaves the song out, and the mediaChanged connection
// announces it later.
void MediaControls::setSong(const ItemData &song, const QStringList &artistNames)
{
    m_song = song;
    m_artistNames = artistNames;
    announceChanges();
}

void MediaControls::announceSeek(qint64 positionMs)
{
    emit seeked(positionMs * UsPerMs);
}

bool MediaControls::hasSong() const
{
    // Judged by the media's URL, not the playback state, so a stopped song still counts as loaded.
    return !m_player->media().request().url().isEmpty();
}

QString MediaControls::playbackStatus() const
{
    switch (m_player->state()) {
    case QMediaPlayer::PlayingState:
        return QStringLiteral("Playing");
    case QMediaPlayer::PausedState:
        return QStringLiteral("Paused");
    case QMediaPlayer::StoppedState:
        break;
    }
    return QStringLiteral("Stopped");
}

QVariantMap MediaControls::metadata() const
{
    QVariantMap fields;
    if (!hasSong()) {
        fields.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(NoTrackPath)));
        return fields;
    }
    fields.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(mprisTrackPath(m_song.id))));
    fields.insert(QStringLiteral("xesam:title"), m_song.name);
    fields.insert(QStringLiteral("xesam:artist"), m_artistNames);
    fields.insert(QStringLiteral("xesam:album"), m_song.album);
    fields.insert(QStringLiteral("xesam:url"), m_song.pageUrl);
    // A duration of 0 means the length is not known yet, so the field is left out; durationChanged
    // brings a new announcement once it is.
    if (m_player->duration() > 0)
        fields.insert(QStringLiteral("mpris:length"), qlonglong(m_player->duration() * UsPerMs));
    return fields;
}

qint64 MediaControls::positionUs() const
{
    return m_player->position() * UsPerMs;
}

double MediaControls::volume() const
{
    // Slider value 35 reads as 0.35; once the slider is destroyed the QPointer is null and the
    // volume reads as 0.
    return m_volume ? m_volume->value() / 100.0 : 0.0;
}

void MediaControls::setVolume(double volume)
{
    // Rounded, then clamped: 0.357 asks for 36 and 1.4 for 100. The new volume is announced only
    // when the slider itself changes.
    emit volumeRequested(qBound(0, qRound(volume * 100), 100));
}

void MediaControls::play()
{
    // Play and pause send the same request, so the state check is what keeps a Play during
    // playback from acting as a pause.
    if (hasSong() && m_player->state() != QMediaPlayer::PlayingState)
        emit playPauseRequested();
}

void MediaControls::pause()
{
    if (hasSong() && m_player->state() == QMediaPlayer::PlayingState)
        emit playPauseRequested();
}

void MediaControls::playPause()
{
    if (hasSong())
        emit playPauseRequested();
}

void MediaControls::stop()
{
    if (hasSong() && m_player->state() != QMediaPlayer::StoppedState)
        emit stopRequested();
}

void MediaControls::seek(qint64 offsetUs)
{
    if (!hasSong())
        return;
    // No value means the target lies past the known end, and the seek is dropped: from 170000 ms,
    // an offset of 20000000 µs gives 190000 ms, too far for a song of 180000 ms.
    const std::optional<qint64> target = mprisSeekTargetMs(m_player->position(), offsetUs, m_player->duration());
    if (!target)
        return;
    m_player->setPosition(*target);
    emit seeked(*target * UsPerMs);
}

void MediaControls::setPosition(const QDBusObjectPath &track, qint64 positionUs)
{
    // A position meant for another song is stale: the client has not seen the change yet.
    if (!hasSong() || track.path() != mprisTrackPath(m_song.id)
        || !mprisPositionInSong(positionUs, m_player->duration()))
        return;
    // Integer division drops what is below a millisecond: 61234567 µs becomes 61234 ms.
    m_player->setPosition(positionUs / UsPerMs);
    emit seeked(positionUs);
}

void MediaControls::announceChanges()
{
    QVariantMap changed;
    for (const char *name : WatchedProperties) {
        const QVariant value = m_playerAdaptor->property(name);
        const QString key = QLatin1String(name);
        // A key not recorded yet reads as an invalid QVariant, which differs from a real value, so
        // the first pass records the properties in full.
        if (m_announced.value(key) != value) {
            changed.insert(key, value);
            m_announced.insert(key, value);
        }
    }
    // Checked after the loop, so that m_announced keeps up before publishing too and the first
    // signal carries only what changed since.
    if (!m_published || changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The last argument lists properties that changed without their value being given; it stays
    // empty because the values go along.
    signal << PlayerInterface << changed << QStringList();
    m_bus.send(signal);
}
