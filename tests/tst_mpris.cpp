// SPDX-License-Identifier: MIT
// The desktop's media controls: a client on a private session bus drives the real window,
// which plays the stand-in's songs.
#include "app/mainwindow.h"
#include "download/downloadfiles.h"
#include "download/songtags.h"
#include "player/covercache.h"
#include "player/mprisfields.h"
#include "player/playbackmath.h"
#include "service/hostsettings.h"
#include "service/songmetadata.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/privatebus.h"
#include "support/songoutcome.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLoggingCategory>
#include <QListView>
#include <QMediaPlayer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>

// Checks a window's media controls from the outside: a D-Bus client on a private bus reads
// properties, calls methods and listens for signals, and the results are compared with the
// window's own player, sliders, list and the requests its server recorded. A test builds its
// window, publishes it on the bus and then mostly starts a song from the list before it drives the
// controls. Client calls run on a second thread while the GUI thread keeps serving events, so a
// call's effect can be compared as soon as it returns. Signals, loading and playback go on by
// themselves and are waited for with a time limit. Request counts are taken from the last clearing
// of the server's record, so that clearing has to come before the action being counted.
Q_DECLARE_METATYPE(QVector<std::int64_t>)

namespace {

// The plain bus name, held by the first window published on a bus. A second window on the same bus
// gets this name with a suffix, as secondInstanceTakesItsOwnName checks.
const QString ServiceName = QStringLiteral("org.mpris.MediaPlayer2.quavel");
const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// Upper limit of the QTRY waits. They poll and go on as soon as their condition holds, so a
// passing test doesn't spend this time; a failing one does.
constexpr int AudioTimeoutMs = 20000;
// Over four minutes, so no test reaches its end.
constexpr std::int64_t LongSong = standin::BigSongBase + 1;
// The bus carries times in microseconds, QMediaPlayer in milliseconds. A seek of 120000 ms is sent
// as 120000 * 1000 = 120000000. The 64-bit type keeps such products in 64 bits.
constexpr qint64 UsPerMs = 1000;
// Three songs of over four minutes each, and two short ones.
constexpr std::int64_t LongSongs[] = {standin::BigSongBase + 1, standin::BigSongBase + 2, standin::BigSongBase + 3};
// For loopTrackRepeatsTheSong, which has to wait until a song really ends.
constexpr std::int64_t ShortSong = standin::ShortSongBase + 1;
constexpr std::int64_t SecondShortSong = standin::ShortSongBase + 2;

// The client's calls block until the answer; the window's object answers from the GUI thread, so
// the client runs on a thread of its own while the GUI thread goes on serving events.
void onClientThread(const std::function<void()> &work)
{
    // The work may capture the caller's locals by reference, because this function returns only
    // after the thread has ended. The thread has no parent, so it is deleted here.
    QThread *thread = QThread::create(work);
    thread->start();
    // A plain wait() here would block the GUI thread, which has to answer the very call the worker
    // is waiting for, and both would stand still. Each round serves events for about 10 ms at most
    // and then looks again.
    while (!thread->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Joins the thread before the delete, since a QThread must not be destroyed while it still
    // runs.
    thread->wait();
    delete thread;
}

// Another program on the bus, talking to the window through QDBusInterface.
class Client
{
public:
    // The service can be given so that a test may talk to an instance under another name than the
    // plain one.
    Client(QDBusConnection bus, const QString &service = ServiceName)
        : m_bus(std::move(bus))
        , m_service(service)
    {
    }

    // Reads through a new QDBusInterface each time, so the value comes from the window and not
    // from an earlier read.
    QVariant property(const QString &interface, const char *name) const
    {
        // Stays invalid if the read gets no value; toBool() then gives false and toString() an
        // empty text.
        QVariant value;
        // The interface object is built inside the work too, because its constructor may already
        // ask the remote object to describe itself, and that needs the GUI thread free to answer.
        onClientThread([&] { value = QDBusInterface(m_service, ObjectPath, interface, m_bus).property(name); });
        return value;
    }

    QVariant player(const char *name) const { return property(PlayerInterface, name); }

    // True means the write went through, not that the value took effect: loopAndShuffle gets true
    // for an unknown LoopStatus that leaves the old one in place. Callers therefore read the
    // property back or look at the window.
    bool setPlayer(const char *name, const QVariant &value) const
    {
        bool written = false;
        onClientThread([&] { written = QDBusInterface(m_service, ObjectPath, PlayerInterface, m_bus).setProperty(name, value); });
        return written;
    }

    // The error name of the answer; empty for a plain reply.
    QString call(const QString &interface, const QString &method, const QVariantList &arguments = {}) const
    {
        QDBusMessage reply;
        // QDBus::Block holds the worker until the answer is there, while the GUI thread runs the
        // window's slot. That is why tests can compare the player's state directly after a call.
        onClientThread([&] {
            reply = QDBusInterface(m_service, ObjectPath, interface, m_bus).callWithArgumentList(QDBus::Block, method, arguments);
        });
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString();
    }

private:
    QDBusConnection m_bus;
    QString m_service;
};

// The signals the window's object sends, as a client receives them.
class SignalLog : public QObject
{
    Q_OBJECT

public:
    // Hears only what is sent after its construction. Values from before that have to be read as
    // properties.
    explicit SignalLog(QDBusConnection bus)
    {
        // The empty service name accepts any sender at this object path, so the log doesn't depend
        // on which bus name the window got. The slot is matched by its signature text, which has
        // to agree with the slot declared below.
        bus.connect(QString(), ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                    this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        bus.connect(QString(), ObjectPath, PlayerInterface, QStringLiteral("Seeked"), this, SLOT(seeked(qlonglong)));
    }

    // Whether a PropertiesChanged of the player interface carried the property with this value.
    bool announced(const QString &name, const QVariant &value) const
    {
        // Searches everything received so far, as the list of changes is not emptied between
        // steps. A match tells that the value was announced at some time, not that it is the
        // latest one.
        for (const QVariantMap &change : m_changes) {
            if (change.contains(name) && change.value(name) == value)
                return true;
        }
        return false;
    }

    QVariantMap lastMetadata() const
    {
        // Goes from the newest change backwards and skips those without Metadata, since a change
        // of volume or status carries none. With no Metadata received yet the result is an empty
        // map, so a wait for one of its keys simply goes on.
        for (auto change = m_changes.crbegin(); change != m_changes.crend(); ++change) {
            if (change->contains(QStringLiteral("Metadata")))
                return metadataMap(change->value(QStringLiteral("Metadata")));
        }
        return {};
    }

    // The positions of the Seeked signals in microseconds, in order of arrival. It is public so
    // that a test can empty it before the step whose signals it wants to compare.
    QList<qlonglong> seeks;

    // A nested a{sv} arrives as a D-Bus argument; read it into a map.
    static QVariantMap metadataMap(const QVariant &value)
    {
        // A value that is already a map goes through toMap() below; an invalid one becomes an
        // empty map, so callers can look up keys without a check of their own.
        if (value.canConvert<QDBusArgument>())
            return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
        return value.toMap();
    }

private slots:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        // PropertiesChanged is one signal for all interfaces of the object, with the interface's
        // name as its first argument. Without this test, changes of the root interface would mix
        // with the player's. Names that are merely listed as invalidated, the third argument, are
        // not recorded.
        if (interface == PlayerInterface)
            m_changes.append(changed);
    }

    void seeked(qlonglong position) { seeks.append(position); }

private:
    QList<QVariantMap> m_changes;
};

QMediaPlayer *player(MainWindow *window)
{
    // Finds the player by its type among the window's descendants, so the tests need no accessor
    // in the window. The result is null if there is none, and callers use it unchecked.
    return window->findChild<QMediaPlayer *>();
}

QSlider *slider(MainWindow *window, const char *name)
{
    return AppFixture::widget<QSlider>(window, name);
}

// Starts the song with a double-click, as the user does; returns once it sounds.
void playSong(MainWindow *window, std::int64_t songId)
{
    // When the wait below fails, its macro returns from this helper and not from the test. The
    // test is then marked as failed, but its next lines still run.
    AppFixture::doubleClickSong(window, songId);
    QTRY_VERIFY_WITH_TIMEOUT(player(window)->position() > 0, AudioTimeoutMs);
}

// Lists the songs of the ids in this order and double-clicks the first row; returns once it sounds.
void playList(MainWindow *window, const QVector<std::int64_t> &songIds)
{
    QStringList ids;
    for (const std::int64_t id : songIds)
        ids << QString::number(id);
    // The ids become one search text: the songs 5 and 7, in this order, give "song-5,7".
    AppFixture::search(window, QStringLiteral("song-") + ids.join(QLatin1Char(',')));
    auto *view = AppFixture::widget<QListView>(window, "listView");
    // Waits for the full number of rows, so that row numbers used later match the order of the
    // ids.
    QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), songIds.size(), AudioTimeoutMs);
    // The model can have its rows before the view has laid them out, and a row without a rectangle
    // offers no place to click.
    QTRY_VERIFY_WITH_TIMEOUT(view->visualRect(view->model()->index(0, 0)).isValid(), AudioTimeoutMs);
    AppFixture::doubleClickRow(view, view->model()->index(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(player(window)->position() > 0, AudioTimeoutMs);
}

// The track path for a numeric id; the listed song's own id is already a text and goes to
// mprisTrackPath directly.
QString trackPath(std::int64_t songId)
{
    return mprisTrackPath(QString::number(songId));
}

// A window published on a bus of its own, and a client that talks to it and hears its signals.
struct Published
{
    // The order of the members matters, as they are built from top to bottom and destroyed from
    // bottom to top. The bus is there before the window is published on it and outlives it, and
    // the fixture outlives the window it made. The log and the client go before the window does.
    PrivateBus bus;
    AppFixture fx;
    const std::unique_ptr<MainWindow> owned = fx.makeWindow();
    MainWindow *const window = owned.get();
    // A member initializer can't use QVERIFY, so the result is kept here and each test using this
    // struct checks it first.
    const bool published = window->publishMediaControls(bus.connect());
    QDBusConnection clientBus = bus.connect();
    Client client{clientBus};
    // Connected after the window was published, so it starts with the changes that the test itself
    // brings about.
    SignalLog log{clientBus};
};

// A cover cache of the test's own ($XDG_CACHE_HOME), so that no test finds another's covers.
struct CoverCache
{
    // Declare this before Published in a test, so that the variable is set before the window
    // exists and the folder is still there when the window goes.
    QTemporaryDir dir;
    // Initialized before the constructor's body runs, so it holds the value from before the
    // change.
    const QByteArray before = qgetenv("XDG_CACHE_HOME");
    CoverCache() { qputenv("XDG_CACHE_HOME", dir.path().toUtf8()); }
    // A variable that was not set comes back as an empty one, which the XDG base directory rules
    // treat like an unset one.
    ~CoverCache() { qputenv("XDG_CACHE_HOME", before); }
    QString folder() const { return dir.path() + QStringLiteral("/quavel/covers"); }
    // A folder that doesn't exist gives an empty list as well, so "no cover was kept" can be
    // checked whether or not the window created the folder.
    QStringList files() const { return QDir(folder()).entryList(QDir::Files); }
};

// The trace lines of the cover and the lyrics, caught while it lives; the trace is on meanwhile.
struct ExtrasTrace
{
    // Static, because a Qt message handler is a plain function pointer: the lambda below can't
    // capture, and so has no way to an object's member. The list is therefore shared by successive
    // objects, and the constructor empties it.
    static QStringList &lines()
    {
        static QStringList caught;
        return caught;
    }
    const QtMessageHandler previous;
    ExtrasTrace()
        : previous(qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            // Other messages are dropped while this lives; they are not passed on to the handler
            // installed before.
            if (text.startsWith(QLatin1String("cover:")) || text.startsWith(QLatin1String("lyrics:")))
                lines() << text;
        }))
    {
        lines().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("quavel.trace.debug=true"));
    }
    ~ExtrasTrace()
    {
        // Takes back the filter rules first and then the handler, the reverse of the constructor.
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous);
    }
    // Compares only the beginning of a line, so "cover: failed" also counts a line that goes on
    // with details.
    static int count(const QString &start)
    {
        int n = 0;
        for (const QString &line : lines())
            n += line.startsWith(start) ? 1 : 0;
        return n;
    }
};

// The lookup's own answer is not looked at. coverAndLyricsAnnounced and coverFromSongDetail
// therefore verify the fields they build on before they play the song.
standin::SongRecord songRecord(AppFixture &fx, std::int64_t songId)
{
    standin::SongRecord record;
    fx.server().findSong(songId, &record);
    return record;
}

QString lyricTarget(std::int64_t songId)
{
    return QStringLiteral("/api/song/lyric?id=%1&lv=1&kv=1&tv=-1").arg(songId);
}

QString detailTarget(std::int64_t songId)
{
    // The %5B and %5D are encoded brackets, yet to arg() the %5 looks like a place marker. It
    // survives because a single arg() replaces only the lowest-numbered marker, here both %1. For
    // 186003 the end reads ids=%5B186003%5D. A second arg() on this text would spoil the brackets.
    return QStringLiteral("/api/song/detail/?id=%1&ids=%5B%1%5D").arg(songId);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data is not
// a test; it supplies the rows with which the slot of the same name runs.
class TestMpris : public QObject
{
    Q_OBJECT

private slots:
    void identityBeforeAnySong();
    void secondInstanceTakesItsOwnName();
    void clientReadsAndControlsPlayingSong();
    void pauseAndPlayAreIdempotent();
    void setPositionAndStop();
    void volumeTiedToSlider();
    void raiseAndQuit();
    void nextAndPrevious();
    void loopAndShuffle();
    void loopTrackRepeatsTheSong();
    void withoutBusOneWarning();
    void coverAndLyricsAnnounced();
    void coverFromSongDetail();
    void savedSongShowsWhatItsFileCarries();
    void badExtrasLeftOut_data();
    void badExtrasLeftOut();
    void settingsOff_data();
    void settingsOff();
};

void TestMpris::identityBeforeAnySong()
{
    // Nothing is played here, so the values read below are those of a freshly made window.
    Published p;
    QVERIFY(p.published);

    QCOMPARE(p.client.property(RootInterface, "Identity").toString(), QStringLiteral("Quavel"));
    QCOMPARE(p.client.property(RootInterface, "DesktopEntry").toString(), QStringLiteral("quavel"));
    QCOMPARE(p.client.property(RootInterface, "CanQuit").toBool(), true);
    QCOMPARE(p.client.property(RootInterface, "CanRaise").toBool(), true);
    QCOMPARE(p.client.property(RootInterface, "HasTrackList").toBool(), false);
    QCOMPARE(p.client.property(RootInterface, "SupportedUriSchemes").toStringList(), QStringList());
    QCOMPARE(p.client.property(RootInterface, "SupportedMimeTypes").toStringList(), QStringList());

    QCOMPARE(p.client.player("PlaybackStatus").toString(), QStringLiteral("Stopped"));
    QCOMPARE(p.client.player("CanPlay").toBool(), false);
    QCOMPARE(p.client.player("CanPause").toBool(), false);
    QCOMPARE(p.client.player("CanSeek").toBool(), false);
    QCOMPARE(p.client.player("CanControl").toBool(), true);
    QCOMPARE(p.client.player("CanGoNext").toBool(), false);
    QCOMPARE(p.client.player("CanGoPrevious").toBool(), false);
    QCOMPARE(p.client.player("LoopStatus").toString(), QStringLiteral("None"));
    QCOMPARE(p.client.player("Shuffle").toBool(), false);
    QCOMPARE(p.client.player("Rate").toDouble(), 1.0);
    // The volume is the slider's value divided by 100, so 0.5 stands for a slider at 50.
    QCOMPARE(p.client.player("Volume").toDouble(), 0.5);
    const QVariantMap metadata = SignalLog::metadataMap(p.client.player("Metadata"));
    // Even without a song the metadata holds a track id, the path that MPRIS reserves for "no
    // track".
    QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
             QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));

    // Play, PlayPause, Next and Previous with nothing loaded leave the player and the button alone.
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Next")), QString());
    // Waits although no start is expected, so that one wrongly set off by the call would show in
    // the checks at the end.
    AppFixture::awaitPlayStart(p.window);
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Previous")), QString());
    AppFixture::awaitPlayStart(p.window);
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Play")), QString());
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("PlayPause")), QString());
    QCOMPARE(player(p.window)->state(), QMediaPlayer::StoppedState);
    // This glyph differs from the one of a paused or stopped song, btn_play.png, so it also shows
    // that no song was started in between.
    QVERIFY(AppFixture::showsGlyph(p.window, ":/IMg/btn_play2.png"));
}

void TestMpris::secondInstanceTakesItsOwnName()
{
    PrivateBus bus;
    AppFixture fx;
    auto first = fx.makeWindow();
    auto second = fx.makeWindow();
    // The order of the two calls decides the names: whoever publishes first holds the plain one.
    QVERIFY(first->publishMediaControls(bus.connect()));
    QVERIFY(second->publishMediaControls(bus.connect()));

    // Both windows live in this process, so its own process id makes up the suffix. With the id
    // 4711 the name ends in "quavel.instance4711".
    const QString instanceName = ServiceName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
    const QDBusConnection client = bus.connect();
    // This question goes to the bus daemon and not to a window, so it may block the GUI thread
    // without the detour over the client's thread.
    QVERIFY(client.interface()->isServiceRegistered(ServiceName));
    QVERIFY(client.interface()->isServiceRegistered(instanceName));
    // Reading through the second name shows that an object answers there, not merely that the name
    // is taken.
    QCOMPARE(Client(client, instanceName).property(RootInterface, "Identity").toString(), QStringLiteral("Quavel"));
}

void TestMpris::clientReadsAndControlsPlayingSong()
{
    Published p;
    QVERIFY(p.published);

    playSong(p.window, LongSong);
    const ItemData song = AppFixture::listedSong(p.window);
    QMediaPlayer *media = player(p.window);
    QCOMPARE(p.client.player("PlaybackStatus").toString(), QStringLiteral("Playing"));
    QCOMPARE(p.client.player("CanPlay").toBool(), true);
    QCOMPARE(p.client.player("CanPause").toBool(), true);
    QCOMPARE(p.client.player("CanSeek").toBool(), true);
    // The property reads above are answers to a question; the signals arrive on their own through
    // the event loop and have to be waited for.
    QTRY_VERIFY_WITH_TIMEOUT(p.log.announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")), AudioTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(p.log.announced(QStringLiteral("CanPlay"), true), AudioTimeoutMs);

    // The duration is known only after loading has got far enough. The comparison of mpris:length
    // below would otherwise rest on a duration of 0.
    QTRY_VERIFY_WITH_TIMEOUT(media->duration() > 0, AudioTimeoutMs);
    const QVariantMap metadata = SignalLog::metadataMap(p.client.player("Metadata"));
    QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(), mprisTrackPath(song.id));
    QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(), song.name);
    // Each artist on its own, as the reply named them; the record's text runs them together.
    const QStringList artistNames = metadata.value(QStringLiteral("xesam:artist")).toStringList();
    QVERIFY(!artistNames.isEmpty());
    QCOMPARE(artistNames, AppFixture::widget<QListView>(p.window, "listView")->model()->index(0, 0).data(ArtistNamesRole).toStringList());
    // Joined without a separator: the names "A" and "B" must give "AB". This ties the separate
    // names to the record's one text.
    QCOMPARE(artistNames.join(QString()), song.artists);
    QCOMPARE(metadata.value(QStringLiteral("xesam:album")).toString(), song.album);
    QCOMPARE(metadata.value(QStringLiteral("xesam:url")).toString(), song.pageUrl);
    QCOMPARE(metadata.value(QStringLiteral("mpris:length")).toLongLong(), media->duration() * UsPerMs);
    // The length is announced once the back end knows it.
    QTRY_COMPARE_WITH_TIMEOUT(p.log.lastMetadata().value(QStringLiteral("mpris:length")).toLongLong(),
                              media->duration() * UsPerMs, AudioTimeoutMs);
    QCOMPARE(p.log.lastMetadata().value(QStringLiteral("xesam:title")).toString(), song.name);
    QVERIFY(p.client.player("Position").toLongLong() > 0);

    // PlayPause is the p.window's play button: state, glyph and announcement follow.
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("PlayPause")), QString());
    QCOMPARE(media->state(), QMediaPlayer::PausedState);
    QVERIFY(AppFixture::showsGlyph(p.window, ":/IMg/btn_play.png"));
    QCOMPARE(p.client.player("PlaybackStatus").toString(), QStringLiteral("Paused"));
    QTRY_VERIFY_WITH_TIMEOUT(p.log.announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")), AudioTimeoutMs);
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("PlayPause")), QString());
    QCOMPARE(media->state(), QMediaPlayer::PlayingState);
    QVERIFY(AppFixture::showsGlyph(p.window, ":/IMg/btn_stop.png"));

    // A seek of two minutes ahead: the client hears where it landed, the position slider follows.
    const qint64 before = media->position();
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Seek"), {qlonglong(120000 * UsPerMs)}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(p.log.seeks.size(), 1, AudioTimeoutMs);
    QVERIFY(p.log.seeks[0] >= (before + 120000) * UsPerMs);
    QTRY_VERIFY_WITH_TIMEOUT(media->position() >= before + 120000, AudioTimeoutMs);
    // The position slider counts in percent. For a song of 250 s, two minutes are 12000 / 250 =
    // 48, so the slider has to reach 48 or more.
    const int percentThere = int(120 * 100 / (media->duration() / 1000));
    QTRY_VERIFY_WITH_TIMEOUT(slider(p.window, "Slider")->value() >= percentThere, AudioTimeoutMs);

    // Past the end would mean "next song", which there is not: nothing moves.
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Seek"), {qlonglong(media->duration() * UsPerMs)}), QString());
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Next")), QString());
    AppFixture::awaitPlayStart(p.window);
    QCOMPARE(media->state(), QMediaPlayer::PlayingState);
    // Still the one signal from before: a seek that moves nothing must not be announced.
    QCOMPARE(p.log.seeks.size(), 1);

    // A drag of the window's own position slider is a seek the client hears of too.
    QSlider *position = slider(p.window, "Slider");
    // Releasing the slider is what ends a drag: setSliderDown(false) makes Qt emit sliderReleased,
    // as letting go of the mouse does. Setting the value alone would not look like a user's drag.
    position->setSliderDown(true);
    position->setSliderPosition(10);
    position->setSliderDown(false);
    QTRY_COMPARE_WITH_TIMEOUT(p.log.seeks.size(), 2, AudioTimeoutMs);
    // The announced position is the computed target in microseconds, so it can be compared
    // exactly, unlike the player's moving position.
    QCOMPARE(p.log.seeks[1], seekTargetMs(media->duration(), 10) * UsPerMs);
    QTRY_VERIFY_WITH_TIMEOUT(media->position() < before + 120000, AudioTimeoutMs);
}

void TestMpris::pauseAndPlayAreIdempotent()
{
    Published p;
    QVERIFY(p.published);
    playSong(p.window, LongSong);
    QMediaPlayer *media = player(p.window);

    // Unlike the toggle, Pause on a paused song and Play on a playing one change nothing.
    for (const char *method : {"Play", "Pause", "Pause", "Play", "Play"}) {
        QCOMPARE(p.client.call(PlayerInterface, QLatin1String(method)), QString());
        const bool playing = qstrcmp(method, "Play") == 0;
        QCOMPARE(media->state(), playing ? QMediaPlayer::PlayingState : QMediaPlayer::PausedState);
        QVERIFY(AppFixture::showsGlyph(p.window, playing ? ":/IMg/btn_stop.png" : ":/IMg/btn_play.png"));
    }
}

void TestMpris::setPositionAndStop()
{
    Published p;
    QVERIFY(p.published);
    playSong(p.window, LongSong);
    const ItemData song = AppFixture::listedSong(p.window);
    QMediaPlayer *media = player(p.window);
    QTRY_VERIFY_WITH_TIMEOUT(media->duration() > 0, AudioTimeoutMs);

    // A position for another song is stale and ignored; one for this song moves the player.
    const qlonglong target = 90000 * UsPerMs;
    // One more digit makes a well-formed path of another track: the id 42 turns into 420.
    const QVariant otherTrack = QVariant::fromValue(QDBusObjectPath(mprisTrackPath(song.id + QStringLiteral("0"))));
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("SetPosition"), {otherTrack, target}), QString());
    const QVariant thisTrack = QVariant::fromValue(QDBusObjectPath(mprisTrackPath(song.id)));
    // The cast matters, because the argument's C++ type decides its D-Bus type. A plain int would
    // be sent as 32 bits, where the method takes a 64-bit position.
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("SetPosition"), {thisTrack, qlonglong(-1)}), QString());
    // The song has only just begun, so a position below 90 s shows that neither of the two calls
    // took effect.
    QVERIFY(media->position() < 90000);
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("SetPosition"), {thisTrack, target}), QString());
    // Compares the whole list: exactly one signal with the target, and hence none for the two
    // ignored calls.
    QTRY_COMPARE_WITH_TIMEOUT(p.log.seeks, QList<qlonglong>({target}), AudioTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(media->position() >= 90000, AudioTimeoutMs);

    // Stop ends the song as the end-of-song tick does; Play then starts it again from the start.
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Stop")), QString());
    QCOMPARE(media->state(), QMediaPlayer::StoppedState);
    QVERIFY(AppFixture::showsGlyph(p.window, ":/IMg/btn_play.png"));
    QCOMPARE(slider(p.window, "Slider")->value(), 0);
    QCOMPARE(p.client.player("PlaybackStatus").toString(), QStringLiteral("Stopped"));
    QTRY_VERIFY_WITH_TIMEOUT(p.log.announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped")), AudioTimeoutMs);
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Play")), QString());
    QCOMPARE(media->state(), QMediaPlayer::PlayingState);
    // The upper bound tells a new start from a resumed one, which would go on at 90 s or later.
    QTRY_VERIFY_WITH_TIMEOUT(media->position() > 0 && media->position() < 90000, AudioTimeoutMs);
}

void TestMpris::volumeTiedToSlider()
{
    Published p;
    QVERIFY(p.published);
    playSong(p.window, LongSong);
    QSlider *volume = slider(p.window, "verticalSlider");

    // From the client to the slider and the player, beyond the range clamped to it.
    const struct {
        double set;
        // The slider value expected for what the client sets: 1.7 is cut to 100, -0.2 to 0, and
        // 0.555 is rounded to 56 where cutting off the fraction would give 55.
        int slider;
    } cases[] = {{0.3, 30}, {1.7, 100}, {-0.2, 0}, {0.555, 56}};
    for (const auto &c : cases) {
        QVERIFY(p.client.setPlayer("Volume", c.set));
        QCOMPARE(volume->value(), c.slider);
        QCOMPARE(player(p.window)->volume(), c.slider);
        // The announcement carries the slider's value and not the number that was set, so for
        // 0.555 it is 0.56.
        QTRY_VERIFY_WITH_TIMEOUT(p.log.announced(QStringLiteral("Volume"), c.slider / 100.0), AudioTimeoutMs);
    }

    // From a drag of the slider to the p.client.
    volume->setSliderDown(true);
    volume->setSliderPosition(70);
    volume->setSliderDown(false);
    QCOMPARE(player(p.window)->volume(), 70);
    QCOMPARE(p.client.player("Volume").toDouble(), 0.7);
    QTRY_VERIFY_WITH_TIMEOUT(p.log.announced(QStringLiteral("Volume"), 0.7), AudioTimeoutMs);
}

void TestMpris::raiseAndQuit()
{
    Published p;
    QVERIFY(p.published);

    p.window->showMinimized();
    QCOMPARE(p.client.call(RootInterface, QStringLiteral("Raise")), QString());
    // Tests the one flag, since the window state is a set of flags and others may be set beside
    // it.
    QVERIFY(!(p.window->windowState() & Qt::WindowMinimized));
    QVERIFY(p.window->isVisible());

    QCOMPARE(p.client.call(RootInterface, QStringLiteral("Quit")), QString());
    // Waited for, as the client may have its answer before the window is closed.
    QTRY_VERIFY_WITH_TIMEOUT(!p.window->isVisible(), AudioTimeoutMs);
}

void TestMpris::withoutBusOneWarning()
{
    AppFixture fx;
    const std::unique_ptr<MainWindow> owned = fx.makeWindow();
    MainWindow *window = owned.get();
    // Static, so that the message handler, a lambda without captures, can reach it. It is emptied
    // before use because it outlives a single run.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtWarningMsg)
            warnings << text;
    });
    const bool published = window->publishMediaControls(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=%1/no-bus").arg(fx.workDir()), QStringLiteral("no-bus")));
    // Put back before the first check, because a failing QVERIFY returns at once and would leave
    // the test's handler installed.
    qInstallMessageHandler(previous);
    // Qt keeps a connection under its name even when it could not be made; this removes the entry.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));

    QVERIFY(!published);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].startsWith(QStringLiteral("media controls are off: no session bus")), qPrintable(warnings[0]));
    // The window plays on as before.
    playSong(window, LongSong);
    QVERIFY(AppFixture::showsGlyph(window, ":/IMg/btn_stop.png"));
}

void TestMpris::nextAndPrevious()
{
    Published p;
    QVERIFY(p.published);
    playList(p.window, {LongSongs[0], LongSongs[1], LongSongs[2]});
    QMediaPlayer *media = player(p.window);
    // Asks the client anew at each call, so the answer reflects the song at that moment.
    const auto trackId = [&] {
        return SignalLog::metadataMap(p.client.player("Metadata")).value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    };
    QCOMPARE(trackId(), trackPath(LongSongs[0]));
    QCOMPARE(p.client.player("CanGoNext").toBool(), true);
    // Holds on the first row too, where Previous later in the song still has something to do: it
    // goes back to the song's start.
    QCOMPARE(p.client.player("CanGoPrevious").toBool(), true);
    QTRY_VERIFY_WITH_TIMEOUT(p.log.announced(QStringLiteral("CanGoNext"), true), AudioTimeoutMs);

    // Next: the second row, resolved as a double-click resolves it.
    p.fx.server().clearRequests();
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Next")), QString());
    AppFixture::awaitPlayStart(p.window);
    QCOMPARE(p.fx.requests(QStringLiteral("/song/media/outer/url?id=%1.mp3").arg(LongSongs[1])).size(), 1);
    QCOMPARE(trackId(), trackPath(LongSongs[1]));
    QTRY_COMPARE_WITH_TIMEOUT(p.log.lastMetadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
                              trackPath(LongSongs[1]), AudioTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(media->position() > 0, AudioTimeoutMs);

    // Previous in a song's first seconds: the row before.
    QVERIFY(media->position() < 3000);
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Previous")), QString());
    AppFixture::awaitPlayStart(p.window);
    QCOMPARE(trackId(), trackPath(LongSongs[0]));
    QTRY_VERIFY_WITH_TIMEOUT(media->position() > 0, AudioTimeoutMs);

    // Later in the song: its start, and the client hears of the seek.
    QTRY_VERIFY_WITH_TIMEOUT(media->duration() > 0 && media->isSeekable(), AudioTimeoutMs);
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Seek"), {qlonglong(60000 * UsPerMs)}), QString());
    QTRY_VERIFY_WITH_TIMEOUT(media->position() >= 60000, AudioTimeoutMs);
    // Drops the signal of the seek to 60 s, so that the list can be compared with the single 0
    // that Previous brings.
    p.log.seeks.clear();
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Previous")), QString());
    AppFixture::awaitPlayStart(p.window);
    QCOMPARE(trackId(), trackPath(LongSongs[0]));
    QTRY_COMPARE_WITH_TIMEOUT(p.log.seeks, QList<qlonglong>({0}), AudioTimeoutMs);
    // Far enough below 60 s to show that the song was set back, while leaving time for it to have
    // played on.
    QTRY_VERIFY_WITH_TIMEOUT(media->position() < 30000, AudioTimeoutMs);

    // On the last row there is no next; Next then changes nothing.
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Next")), QString());
    AppFixture::awaitPlayStart(p.window);
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Next")), QString());
    AppFixture::awaitPlayStart(p.window);
    QCOMPARE(trackId(), trackPath(LongSongs[2]));
    QCOMPARE(p.client.player("CanGoNext").toBool(), false);
    QTRY_VERIFY_WITH_TIMEOUT(p.log.announced(QStringLiteral("CanGoNext"), false), AudioTimeoutMs);
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Next")), QString());
    AppFixture::awaitPlayStart(p.window);
    QCOMPARE(trackId(), trackPath(LongSongs[2]));
    QCOMPARE(media->state(), QMediaPlayer::PlayingState);
    // The list's marking and the client agree on the row.
    auto *view = AppFixture::widget<QListView>(p.window, "listView");
    // The model marks the playing row through this role; the first row is checked as well, so that
    // an old mark left behind would show.
    QVERIFY(view->model()->index(2, 0).data(NowPlayingRole).toBool());
    QVERIFY(!view->model()->index(0, 0).data(NowPlayingRole).toBool());
}

void TestMpris::loopAndShuffle()
{
    Published p;
    QVERIFY(p.published);
    playList(p.window, {LongSongs[0], LongSongs[1]});
    // Moves to the last of the two rows, where nothing follows as long as neither loop nor shuffle
    // is on.
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Next")), QString());
    AppFixture::awaitPlayStart(p.window);
    QCOMPARE(p.client.player("CanGoNext").toBool(), false);

    // Round the list: after the last row the first.
    QVERIFY(p.client.setPlayer("LoopStatus", QStringLiteral("Playlist")));
    QCOMPARE(p.client.player("LoopStatus").toString(), QStringLiteral("Playlist"));
    QTRY_VERIFY_WITH_TIMEOUT(p.log.announced(QStringLiteral("LoopStatus"), QStringLiteral("Playlist")), AudioTimeoutMs);
    QCOMPARE(p.client.player("CanGoNext").toBool(), true);
    QTRY_VERIFY_WITH_TIMEOUT(p.log.announced(QStringLiteral("CanGoNext"), true), AudioTimeoutMs);
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Next")), QString());
    AppFixture::awaitPlayStart(p.window);
    // Compares the address the player was really given, which shows more than the metadata would.
    QCOMPARE(player(p.window)->currentMedia().request().url().toString(),
             QString::fromStdString(p.fx.server().audioUrl(LongSongs[0], false)));

    // An unknown name changes nothing.
    QVERIFY(p.client.setPlayer("LoopStatus", QStringLiteral("Forever")));
    QCOMPARE(p.client.player("LoopStatus").toString(), QStringLiteral("Playlist"));
    QVERIFY(p.client.setPlayer("LoopStatus", QStringLiteral("None")));
    QCOMPARE(p.client.player("LoopStatus").toString(), QStringLiteral("None"));
    QTRY_VERIFY_WITH_TIMEOUT(p.log.announced(QStringLiteral("LoopStatus"), QStringLiteral("None")), AudioTimeoutMs);

    // Shuffle: the other row, also from the last one.
    QVERIFY(p.client.setPlayer("Shuffle", true));
    QCOMPARE(p.client.player("Shuffle").toBool(), true);
    QTRY_VERIFY_WITH_TIMEOUT(p.log.announced(QStringLiteral("Shuffle"), true), AudioTimeoutMs);
    // With two rows, "another row" leaves one choice, so the order is fixed although shuffle is
    // on: from the first row to the second, back, and to the second again. Loop is off by now, so
    // CanGoNext on the last row comes from shuffle.
    for (const std::int64_t expected : {LongSongs[1], LongSongs[0], LongSongs[1]}) {
        QCOMPARE(p.client.player("CanGoNext").toBool(), true);
        QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Next")), QString());
        AppFixture::awaitPlayStart(p.window);
        QCOMPARE(player(p.window)->currentMedia().request().url().toString(),
                 QString::fromStdString(p.fx.server().audioUrl(expected, false)));
    }
    QVERIFY(p.client.setPlayer("Shuffle", false));
    QTRY_VERIFY_WITH_TIMEOUT(p.log.announced(QStringLiteral("Shuffle"), false), AudioTimeoutMs);
}

void TestMpris::loopTrackRepeatsTheSong()
{
    Published p;
    QVERIFY(p.published);
    // Set before the song starts, as it is short and its first end must already find the loop on.
    QVERIFY(p.client.setPlayer("LoopStatus", QStringLiteral("Track")));
    p.fx.server().clearRequests();
    playList(p.window, {ShortSong, SecondShortSong});

    // At its end the song starts again, resolved anew; the row after it is not asked for.
    const QString head = QStringLiteral("/song/media/outer/url?id=%1.mp3");
    // One request for the first start and one for the repeat. A player that merely jumped back to
    // 0 would leave the count at 1.
    QTRY_COMPARE_WITH_TIMEOUT(p.fx.requests(head.arg(ShortSong)).size(), 2, AudioTimeoutMs);
    const QMediaPlayer *media = player(p.window);
    // The message gives the state, the position and the count at the time of the failure, since a
    // plain "false" would not tell which part was missing.
    QTRY_VERIFY2_WITH_TIMEOUT(media->state() == QMediaPlayer::PlayingState && media->position() > 0,
                              qPrintable(QStringLiteral("state %1, media status %2, position %3 ms, %4 heads")
                                             .arg(media->state())
                                             .arg(media->mediaStatus())
                                             .arg(media->position())
                                             .arg(p.fx.requests(head.arg(ShortSong)).size())),
                              AudioTimeoutMs);
    QVERIFY(p.fx.requests(head.arg(SecondShortSong)).isEmpty());
    // Next still moves on.
    QCOMPARE(p.client.call(PlayerInterface, QStringLiteral("Next")), QString());
    AppFixture::awaitPlayStart(p.window);
    QCOMPARE(p.fx.requests(head.arg(SecondShortSong)).size(), 1);
}

void TestMpris::coverAndLyricsAnnounced()
{
    CoverCache cache;
    Published p;
    QVERIFY(p.published);
    constexpr std::int64_t SongId = 186001;
    const standin::SongRecord record = songRecord(p.fx, SongId);
    // The test needs a song with cover and lyrics whose cover is told by the list. If the server's
    // data changed, this line would say so before the later checks mislead.
    QVERIFY(!record.cover.empty() && !record.lyrics.empty() && !record.coverInDetail);

    playSong(p.window, SongId);
    // Cover and lyrics are fetched separately and may arrive in either order, so each has its own
    // wait.
    QTRY_VERIFY_WITH_TIMEOUT(p.log.lastMetadata().contains(QStringLiteral("mpris:artUrl")), AudioTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(p.log.lastMetadata().contains(QStringLiteral("xesam:asText")), AudioTimeoutMs);
    const QVariantMap metadata = SignalLog::metadataMap(p.client.player("Metadata"));
    const QString address = QString::fromStdString(p.fx.server().coverUrl(record.cover));
    // The file name follows from the cover's address, so the test can work out the expected path
    // and needn't look for it in the folder.
    const QString file = cache.folder() + QLatin1Char('/') + coverCacheName(address, QStringLiteral(".jpg"));
    QCOMPARE(metadata.value(QStringLiteral("mpris:artUrl")).toString(), QUrl::fromLocalFile(file).toString());
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray::fromStdString(p.fx.server().coverBytes(record.cover)));
    const QString text = metadata.value(QStringLiteral("xesam:asText")).toString();
    QCOMPARE(text, lyricsWithoutTimeStamps(QString::fromStdString(record.lyrics)));
    // The comparison above uses the program's own function for its expectation and would agree
    // with a mistake in it. This line checks the text independently: a known line is there, and no
    // time stamp such as "[00:" is left.
    QVERIFY2(text.contains(QStringLiteral("晨光照进窗台")) && !text.contains(QLatin1String("[00:")), qPrintable(text));

    // One request each, with the search's headers; the list told the cover, so no detail.
    const QVector<standin::RecordedRequest> lyrics = p.fx.requests(lyricTarget(SongId));
    QCOMPARE(lyrics.size(), 1);
    QCOMPARE(p.fx.requests(QStringLiteral("/cover/")).size(), 1);
    QCOMPARE(p.fx.requests(QStringLiteral("/api/song/detail/")).size(), 0);
    const QVector<standin::RecordedRequest> searches = p.fx.requests(QStringLiteral("/api/search/get/web"));
    QVERIFY(!searches.isEmpty());
    QCOMPARE(lyrics[0].headers, searches.last().headers);

    // Another song shows none of it; the first again takes its kept cover, asking for it no more.
    playSong(p.window, LongSong);
    // First waits for the other song's metadata; before that, the last announcement would still be
    // the one with the cover.
    QTRY_COMPARE_WITH_TIMEOUT(p.log.lastMetadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
                              trackPath(LongSong), AudioTimeoutMs);
    QVERIFY(!p.log.lastMetadata().contains(QStringLiteral("mpris:artUrl")));
    QVERIFY(!p.log.lastMetadata().contains(QStringLiteral("xesam:asText")));
    playSong(p.window, SongId);
    QTRY_COMPARE_WITH_TIMEOUT(p.log.lastMetadata().value(QStringLiteral("mpris:artUrl")).toString(),
                              QUrl::fromLocalFile(file).toString(), AudioTimeoutMs);
    // The count covers all three starts, as the record was not cleared between them.
    QCOMPARE(p.fx.requests(QStringLiteral("/cover/")).size(), 1);
}

void TestMpris::coverFromSongDetail()
{
    CoverCache cache;
    Published p;
    QVERIFY(p.published);
    constexpr std::int64_t SongId = 186003;
    const standin::SongRecord record = songRecord(p.fx, SongId);
    // The counterpart to coverAndLyricsAnnounced: here the cover has to be looked up in the song
    // detail, and there are no lyrics.
    QVERIFY(record.coverInDetail && record.lyrics.empty());

    playSong(p.window, SongId);
    QTRY_VERIFY_WITH_TIMEOUT(p.log.lastMetadata().contains(QStringLiteral("mpris:artUrl")), AudioTimeoutMs);
    QCOMPARE(p.fx.requests(detailTarget(SongId)).size(), 1);
    QCOMPARE(p.fx.requests(QStringLiteral("/cover/") + QString::fromStdString(record.cover)).size(), 1);
    QCOMPARE(cache.files().size(), 1);
    // The song has no lyrics: there is no text, and no trace line of a failure either.
    QCOMPARE(p.fx.requests(lyricTarget(SongId)).size(), 1);
    QVERIFY(!SignalLog::metadataMap(p.client.player("Metadata")).contains(QStringLiteral("xesam:asText")));
}

void TestMpris::savedSongShowsWhatItsFileCarries()
{
    CoverCache cache;
    Published p;
    QVERIFY(p.published);
    constexpr std::int64_t SongId = 186001;
    const standin::SongRecord record = songRecord(p.fx, SongId);
    AppFixture::search(p.window, QStringLiteral("song-%1").arg(SongId));
    auto *view = AppFixture::widget<QListView>(p.window, "listView");
    QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 1, AudioTimeoutMs);
    const ItemData song = itemDataFromVariant(view->model()->index(0, 0).data(SongRole));
    const QString path = QStringLiteral("Miusc/") + savedFileName(p.fx.server(), song, false);
    // Selects the one listed row, which is what the button then saves.
    view->selectAll();
    QTest::mouseClick(AppFixture::widget<QPushButton>(p.window, "pushButton"), Qt::LeftButton);
    // Waits for both files, since the song and its lyrics are written separately and the next
    // steps need both.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path) && QFile::exists(lyricsFilePath(path)), AudioTimeoutMs);
    const QByteArray embedded = readFrontCover(path);
    QVERIFY(!embedded.isEmpty());

    // Played from its file, the song asks the service for neither: the file and its .lrc tell them.
    p.fx.server().clearRequests();
    playSong(p.window, SongId);
    QTRY_VERIFY_WITH_TIMEOUT(p.log.lastMetadata().contains(QStringLiteral("mpris:artUrl")), AudioTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(p.log.lastMetadata().contains(QStringLiteral("xesam:asText")), AudioTimeoutMs);
    const QVariantMap metadata = SignalLog::metadataMap(p.client.player("Metadata"));
    // The cover is announced as a file address; it is turned back into a path so that its bytes
    // can be compared with the picture inside the song file.
    QFile shown(QUrl(metadata.value(QStringLiteral("mpris:artUrl")).toString()).toLocalFile());
    QVERIFY(shown.open(QIODevice::ReadOnly));
    QCOMPARE(shown.readAll(), embedded);
    QCOMPARE(metadata.value(QStringLiteral("xesam:asText")).toString(),
             lyricsWithoutTimeStamps(QString::fromStdString(record.lyrics)));
    QVERIFY(p.fx.requests(QStringLiteral("/cover/")).isEmpty());
    QVERIFY(p.fx.requests(lyricTarget(SongId)).isEmpty());
}

void TestMpris::badExtrasLeftOut_data()
{
    // The rows cast their ids to qint64 because Qt Test wants a value of exactly the column's
    // type, and std::int64_t may be a different type of the same size.
    QTest::addColumn<qint64>("songId");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QString>("lyricsContain");
    QTest::newRow("cover of 1 GiB") << qint64(standin::HugeCoverSong) << "cover: failed" << QString();
    QTest::newRow("page as a cover") << qint64(standin::PageCoverSong) << "cover: no JPEG or PNG" << QString();
    QTest::newRow("PNG of 100000 px") << qint64(standin::WidePngCoverSong) << "cover: no JPEG or PNG" << QString();
    QTest::newRow("file: cover") << qint64(standin::FileCoverSong) << "cover: not a web address" << QString();
    QTest::newRow("ftp: cover") << qint64(standin::NotWebCoverSong) << "cover: not a web address" << QString();
    QTest::newRow("detail not JSON") << qint64(standin::DetailNotJsonSong) << "cover: the song detail tells none" << QString();
    QTest::newRow("lyrics of 50 MB") << qint64(standin::HugeLyricsSong) << "lyrics: failed" << QString();
    // The one row that expects a text: the lyrics are still shown, with U+FFFD in place of the bad
    // bytes. Its trace line is about the cover, which this song lacks.
    QTest::newRow("lyrics with NUL and bad UTF-8") << qint64(standin::DirtyLyricsSong) << "cover: the song detail tells none"
                                                   << QStringLiteral("bad \uFFFD\uFFFD bytes");
}

void TestMpris::badExtrasLeftOut()
{
    QFETCH(qint64, songId);
    QFETCH(QString, trace);
    QFETCH(QString, lyricsContain);
    CoverCache cache;
    Published p;
    QVERIFY(p.published);
    // Has to exist before the song is played, or the trace line could be missed.
    ExtrasTrace traced;

    playSong(p.window, songId);
    // The line marks the moment at which the extra was given up. Without this wait, the checks for
    // missing entries below would pass merely because nothing had arrived yet.
    QTRY_COMPARE_WITH_TIMEOUT(ExtrasTrace::count(trace), 1, AudioTimeoutMs);
    if (!lyricsContain.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(p.log.lastMetadata().contains(QStringLiteral("xesam:asText")), AudioTimeoutMs);
        const QString text = p.log.lastMetadata().value(QStringLiteral("xesam:asText")).toString();
        // NUL is looked for as a QChar, as it can't be seen in the printed text.
        QVERIFY2(text.contains(lyricsContain) && !text.contains(QChar(0)), qPrintable(text));
    }
    const QVariantMap metadata = SignalLog::metadataMap(p.client.player("Metadata"));
    // The song itself is shown as usual; only its bad extra is left out.
    QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(), trackPath(songId));
    QVERIFY(!metadata.contains(QStringLiteral("mpris:artUrl")));
    QCOMPARE(cache.files(), QStringList());
    if (lyricsContain.isEmpty())
        QVERIFY(!metadata.contains(QStringLiteral("xesam:asText")));
    // Counted once more at the end, to see that the failure was not reported a second time
    // meanwhile.
    QCOMPARE(ExtrasTrace::count(trace), 1);
}

void TestMpris::settingsOff_data()
{
    QTest::addColumn<bool>("cover");
    QTest::addColumn<bool>("lyrics");
    QTest::newRow("cover off") << false << true;
    QTest::newRow("lyrics off") << true << false;
}

void TestMpris::settingsOff()
{
    QFETCH(bool, cover);
    QFETCH(bool, lyrics);
    CoverCache cache;
    Published p;
    QVERIFY(p.published);
    const HostSettings before = hostSettings();
    // The settings hold for the whole process. The guard puts them back even when a check fails
    // and returns early, so the next row or test starts from the old ones. It keeps its own copy
    // of them.
    const auto restore = qScopeGuard([before] { setHostSettings(before); });
    HostSettings settings = before;
    settings.cover = cover;
    settings.lyrics = lyrics;
    // Before the song is started, since that is when cover and lyrics are asked for.
    setHostSettings(settings);

    // The one that is on comes; the request of the other, sent first if at all, never went.
    playSong(p.window, 186001);
    // Waits for the extra that is switched on, as there is no event to wait for from the one that
    // is off.
    const QString shown = cover ? QStringLiteral("mpris:artUrl") : QStringLiteral("xesam:asText");
    QTRY_VERIFY_WITH_TIMEOUT(p.log.lastMetadata().contains(shown), AudioTimeoutMs);
    QCOMPARE(p.fx.requests(lyricTarget(186001)).size(), lyrics ? 1 : 0);
    QCOMPARE(p.fx.requests(QStringLiteral("/cover/")).size(), cover ? 1 : 0);
    QCOMPARE(p.fx.requests(QStringLiteral("/api/song/detail/")).size(), 0);
    QCOMPARE(cache.files().size(), cover ? 1 : 0);
    const QVariantMap metadata = SignalLog::metadataMap(p.client.player("Metadata"));
    QCOMPARE(metadata.contains(QStringLiteral("mpris:artUrl")), cover);
    QCOMPARE(metadata.contains(QStringLiteral("xesam:asText")), lyrics);
}

// Supplies main() with an application object for the widgets. The .moc file after it is needed
// because classes with Q_OBJECT are declared in this .cpp and not in a header.
QTEST_MAIN(TestMpris)
#include "tst_mpris.moc"
