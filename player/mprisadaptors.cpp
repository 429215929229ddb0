// SPDX-License-Identifier: MIT
#include "player/mprisadaptors.h"

#include "app/mainwindow.h"
#include "app/mainwindowui.h"
#include "player/mprisfields.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDebug>
#include <QMediaContent>
#include <QMediaPlayer>
#include <QMetaType>
#include <QSlider>
#include <QSortFilterProxyModel>

namespace {
// Puts the main window on D-Bus as an MPRIS player. MprisObject owns the connection and the
// announcements, and its two adaptors answer clients by reading the window's state and calling its
// playback functions. Changes flow the other way: signals from the slider, the list model and the
// player, or a direct call, reach announceChanges, which compares the adaptor's properties with
// m_announced and sends the differences once published. The window's ui and proxy model must exist
// before MprisObject is built; the player may come later through watchPlayer.
const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString ServiceName = QStringLiteral("org.mpris.MediaPlayer2.quavel");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// What a client reads when nothing is loaded.
const QString NoTrackPath = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
constexpr qint64 UsPerMs = 1000;

// Position changes as the song plays and is announced only through Seeked.
const char *const WatchedProperties[] = {"PlaybackStatus", "LoopStatus", "Shuffle", "Metadata", "Volume",
                                         "CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"};

void warnOff(const QString &reason)
{
    qWarning().noquote() << "media controls are off:" << reason;
}
} // namespace

MprisObject::MprisObject(MainWindow *window)
    : QObject(window)
    , m_bus(QString())
{
    // Metadata holds an object path; without a comparator every two maps would compare unequal.
    static const bool comparable = QMetaType::registerEqualsComparator<QDBusObjectPath>();
    // The registration has to precede the first announceChanges below, which already compares
    // metadata; being static, it runs once however many objects this constructor makes.
    Q_UNUSED(comparable)

    new MprisRootAdaptor(this, window);
    m_playerAdaptor = new MprisPlayerAdaptor(this, window);

    connect(window->ui->verticalSlider, &QAbstractSlider::valueChanged, this, &MprisObject::announceChanges);
    // Whether there is a next row changes with the list.
    QAbstractItemModel *list = window->m_proxyModel;
    connect(list, &QAbstractItemModel::rowsInserted, this, &MprisObject::announceChanges);
    connect(list, &QAbstractItemModel::rowsRemoved, this, &MprisObject::announceChanges);
    connect(list, &QAbstractItemModel::modelReset, this, &MprisObject::announceChanges);
    connect(list, &QAbstractItemModel::layoutChanged, this, &MprisObject::announceChanges);
    // Records the starting values as the baseline for later comparisons. The player may not exist
    // yet, so the property getters must cope with a null player.
    announceChanges();
}

bool MprisObject::publish(const QDBusConnection &bus)
{
    if (!bus.isConnected()) {
        warnOff(QStringLiteral("no session bus (%1)").arg(bus.lastError().message()));
        return false;
    }
    // Replaces the unconnected placeholder from the constructor; the later signals go out through
    // this member.
    m_bus = bus;
    // Only the adaptors are exported, not the object's own slots and signals. This comes before
    // the name is requested, so whoever sees the name can call the object at once.
    if (!m_bus.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors)) {
        warnOff(QStringLiteral("%1 is taken on the session bus").arg(ObjectPath));
        return false;
    }
    const QString instanceName = ServiceName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
    // A second running instance finds the plain name taken and falls back to the one with its
    // process id, so both can be controlled.
    if (!m_bus.registerService(ServiceName) && !m_bus.registerService(instanceName)) {
        // Frees the path again, so a failed attempt leaves no object behind and a later publish
        // can register it.
        m_bus.unregisterObject(ObjectPath);
        warnOff(QStringLiteral("the session bus refused %1 (%2)").arg(instanceName, m_bus.lastError().message()));
        return false;
    }
    // From here on announceChanges sends; until now it only recorded.
    m_published = true;
    return true;
}

// Call this once for each player: a second call with the same one would connect its signals twice
// and run announceChanges twice per change.
void MprisObject::watchPlayer(QMediaPlayer *player)
{
    connect(player, &QMediaPlayer::stateChanged, this, &MprisObject::announceChanges);
    connect(player, &QMediaPlayer::mediaChanged, this, &MprisObject::announceChanges);
    connect(player, &QMediaPlayer::durationChanged, this, &MprisObject::announceChanges);
}

void MprisObject::announceSeek(qint64 positionMs)
{
    // Emitted on the adaptor, whose signals Qt relays to the bus for an exported object; 1500 ms
    // goes out as 1500000 µs.
    emit m_playerAdaptor->Seeked(positionMs * UsPerMs);
}

void MprisObject::announceChanges()
{
    QVariantMap changed;
    for (const char *name : WatchedProperties) {
        // Reading by property name goes through the adaptor's getters, so each watched name must
        // match a Q_PROPERTY; a misspelt one would yield an invalid value and never be announced.
        const QVariant value = m_playerAdaptor->property(name);
        const QString key = QLatin1String(name);
        if (m_announced.value(key) != value) {
            changed.insert(key, value);
            m_announced.insert(key, value);
        }
    }
    // The record is already updated at this point, even when nothing is sent. A client that
    // connects later reads the current values itself, so old changes need no replay.
    if (!m_published || changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments follow the order PropertiesChanged demands: interface, changed values, then
    // names of properties sent without a value, of which there are none.
    signal << PlayerInterface << changed << QStringList();
    m_bus.send(signal);
}

MprisRootAdaptor::MprisRootAdaptor(MprisObject *object, MainWindow *window)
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
    // Clears only the minimized flag, so a maximized window comes back maximized; show() alone
    // would leave a minimized window minimized.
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

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisObject *object, MainWindow *window)
    : QDBusAbstractAdaptor(object)
    , m_object(object)
    , m_window(window)
{
}

// Null until the window has made its player; callers either test for that or check hasSong first.
QMediaPlayer *MprisPlayerAdaptor::player() const
{
    return m_window->m_player;
}

// Must be false while there is no player: metadata and the playback slots dereference player() on
// the strength of this answer alone.
bool MprisPlayerAdaptor::hasSong() const
{
    return m_window->songLoaded();
}

QString MprisPlayerAdaptor::playbackStatus() const
{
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
    return loopStatusName(m_window->m_loopStatus);
}

void MprisPlayerAdaptor::setLoopStatus(const QString &name)
{
    if (const std::optional<LoopStatus> loop = loopStatusFromName(name))
        m_window->setLoopStatus(*loop);
    // No signal connected here reports a loop change, so it is announced by hand. After an unknown
    // name nothing differs and nothing is sent.
    m_object->announceChanges();
}

bool MprisPlayerAdaptor::shuffle() const
{
    return m_window->m_shuffle;
}

void MprisPlayerAdaptor::setShuffle(bool shuffle)
{
    m_window->setShuffle(shuffle);
    // Announced by hand for the same reason as the loop status.
    m_object->announceChanges();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    QVariantMap fields;
    if (!hasSong()) {
        fields.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(NoTrackPath)));
        return fields;
    }
    const ItemData &song = m_window->m_playingSong;
    fields.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(mprisTrackPath(song.id))));
    fields.insert(QStringLiteral("xesam:title"), song.name);
    fields.insert(QStringLiteral("xesam:artist"), m_window->m_playingArtists);
    fields.insert(QStringLiteral("xesam:album"), song.album);
    fields.insert(QStringLiteral("xesam:url"), song.pageUrl);
    // The length is left out while the duration is still 0; durationChanged leads to a fresh
    // announcement with it.
    if (player()->duration() > 0)
        fields.insert(QStringLiteral("mpris:length"), qlonglong(player()->duration() * UsPerMs));
    return fields;
}

double MprisPlayerAdaptor::volume() const
{
    return m_window->ui->verticalSlider->value() / 100.0;
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    // Out-of-range requests are clamped instead of refused: 1.4 becomes 100 and -0.2 becomes 0.
    const int percent = qBound(0, qRound(volume * 100), 100);
    // Moving the slider emits valueChanged, which announces the new volume if it differs.
    m_window->ui->verticalSlider->setValue(percent);
    // Called directly because setValue emits sliderMoved only while the slider is held down;
    // without this call the slot would miss a volume set over the bus.
    m_window->on_verticalSlider_sliderMoved(percent);
}

qlonglong MprisPlayerAdaptor::position() const
{
    return player() ? player()->position() * UsPerMs : 0;
}

bool MprisPlayerAdaptor::canGoNext() const
{
    return m_window->canGoNext();
}

bool MprisPlayerAdaptor::canGoPrevious() const
{
    return m_window->canGoPrevious();
}

void MprisPlayerAdaptor::Next()
{
    m_window->goNext();
}

void MprisPlayerAdaptor::Previous()
{
    m_window->goPrevious();
}

void MprisPlayerAdaptor::Play()
{
    // Play, Pause and PlayPause all go through the one button slot, so the state test keeps a
    // repeated Play from toggling playback off; Pause tests for the opposite state.
    if (hasSong() && player()->state() != QMediaPlayer::PlayingState)
        m_window->on_btn_play_clicked();
}

void MprisPlayerAdaptor::Pause()
{
    if (hasSong() && player()->state() == QMediaPlayer::PlayingState)
        m_window->on_btn_play_clicked();
}

void MprisPlayerAdaptor::PlayPause()
{
    if (hasSong())
        m_window->on_btn_play_clicked();
}

void MprisPlayerAdaptor::Stop()
{
    // A song already stopped is left alone.
    if (hasSong() && player()->state() != QMediaPlayer::StoppedState)
        m_window->stopPlayback();
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    if (!hasSong())
        return;
    // At 170000 ms of a 180000 ms song, an offset of 20000000 µs yields no target, while
    // -200000000 µs is held at 0 and restarts the song.
    const std::optional<qint64> target = mprisSeekTargetMs(player()->position(), Offset, player()->duration());
    // Past the end means the next song.
    if (!target)
        Next();
    else
        m_window->seekTo(*target);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
{
    // A position meant for another song is stale: the client has not seen the change yet.
    if (!hasSong() || TrackId.path() != mprisTrackPath(m_window->m_playingSong.id)
        || !mprisPositionInSong(Position, player()->duration()))
        return;
    // Whole milliseconds only: 61234567 µs seeks to 61234 ms.
    m_window->seekTo(Position / UsPerMs);
}
