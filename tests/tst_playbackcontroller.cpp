// SPDX-License-Identifier: MIT
// The playback controller on its own, without a window, against the stand-in: which song it
// gives the player, what it asks for and what it tells by its signals.
#include "player/covercache.h"
#include "player/playbackcontroller.h"
#include "player/songextras.h"
#include "service/serviceaddress.h"
#include "service/songmetadata.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"

#include <QFile>
#include <QFileInfo>
#include <QMediaContent>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using standin::Fault;
using standin::faultId;

Q_DECLARE_METATYPE(QVector<std::int64_t>)

namespace {
constexpr int AudioTimeoutMs = 20000;
constexpr std::int64_t ShortSong = standin::ShortSongBase + 1; // a 2.56 s clip
constexpr std::int64_t SecondShortSong = standin::ShortSongBase + 2;
const std::int64_t SlowLink = faultId(standin::RedirectFaultBase, Fault::Delay, 1000);

ListedSong songOf(std::int64_t id)
{
    ListedSong song;
    song.record.id = QString::number(id);
    song.record.name = QStringLiteral("Song ") + song.record.id;
    song.record.mediaUrl = mediaRedirectAddress(song.record.id);
    song.artistNames = QStringList(QStringLiteral("Artist"));
    return song;
}

QString headOf(std::int64_t id)
{
    return QStringLiteral("/song/media/outer/url?id=%1.mp3").arg(id);
}

// A list the test can replace under the controller, as a new search replaces the window's.
struct SongList
{
    QVector<ListedSong> songs;

    void show(const QVector<std::int64_t> &ids)
    {
        songs.clear();
        for (const std::int64_t id : ids)
            songs << songOf(id);
    }

    PlaybackList asPlaybackList()
    {
        return PlaybackList{[this] { return int(songs.size()); }, [this](int row) { return songs.at(row); }};
    }
};

// The stand-in, a list of the ids and a controller over it, with nothing saved.
struct Playing
{
    explicit Playing(const QVector<std::int64_t> &ids)
    {
        list.show(ids);
    }

    AppFixture fx;
    SongList list;
    PlaybackController playback{list.asPlaybackList(), {}, 50};
    QSignalSpy started{&playback, &PlaybackController::songStarted};
};

QString mediaOf(const PlaybackController &playback)
{
    return playback.player() ? playback.player()->media().request().url().toString() : QString();
}

QStringList startedIds(const QSignalSpy &spy)
{
    QStringList ids;
    for (const QList<QVariant> &call : spy)
        ids << call.at(0).value<ItemData>().id;
    return ids;
}
} // namespace

class TestPlaybackController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<ItemData>(); }
    void rowAskedLastDuringStartPlays();
    void listReplacedDuringStart_data();
    void listReplacedDuringStart();
    void savedSongAsksNothing();
    void savedSongShowsWhatItsFileCarries();
    void rowsThatCannotPlayAreSkipped_data();
    void rowsThatCannotPlayAreSkipped();
    void startDroppedByTheBackEndIsGivenAgain();
};

// The first row's link is slow; the second row asked for meanwhile plays, and the first row's
// answer, when it comes, changes nothing.
void TestPlaybackController::rowAskedLastDuringStartPlays()
{
    Playing p({SlowLink, ShortSong});
    auto &[fx, list, playback, started] = p;

    playback.playRow(0);
    QVERIFY(playback.isStarting());
    QTRY_COMPARE_WITH_TIMEOUT(fx.requests(headOf(SlowLink)).size(), 1, AudioTimeoutMs);
    auto *network = playback.findChild<QNetworkAccessManager *>();
    QVERIFY(network);
    // The manager also carries the playing song's lyrics and cover: the heads alone are counted.
    int headsAnswered = 0;
    QObject::connect(network, &QNetworkAccessManager::finished, network, [&headsAnswered](QNetworkReply *reply) {
        headsAnswered += reply->operation() == QNetworkAccessManager::HeadOperation ? 1 : 0;
    });
    playback.playRow(1);

    QTRY_COMPARE_WITH_TIMEOUT(headsAnswered, 2, AudioTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!playback.isStarting(), AudioTimeoutMs);
    QCOMPARE(startedIds(started), QStringList(QString::number(ShortSong)));
    QCOMPARE(started.first().at(2).toInt(), 1);
    QCOMPARE(mediaOf(playback), QString::fromStdString(fx.server().audioUrl(ShortSong, false)));
    QCOMPARE(playback.playingSong().id, QString::number(ShortSong));
    QTRY_VERIFY_WITH_TIMEOUT(playback.player()->position() > 0, AudioTimeoutMs);
    QVERIFY(fx.requests(QStringLiteral("/audio/%1.mp3").arg(SlowLink)).isEmpty());
}

void TestPlaybackController::listReplacedDuringStart_data()
{
    QTest::addColumn<QVector<std::int64_t>>("newList");
    QTest::addColumn<int>("row");
    QTest::newRow("the song on another row") << QVector<std::int64_t>({SecondShortSong, ShortSong, SlowLink}) << 2;
    QTest::newRow("the song not in it") << QVector<std::int64_t>({SecondShortSong}) << -1;
    QTest::newRow("an empty list") << QVector<std::int64_t>() << -1;
}

// The song asked for plays once its link comes, whatever became of its row; the row it reports
// is the song's in the list shown then.
void TestPlaybackController::listReplacedDuringStart()
{
    QFETCH(QVector<std::int64_t>, newList);
    QFETCH(int, row);
    Playing p({ShortSong, SlowLink});
    auto &[fx, list, playback, started] = p;

    playback.playRow(1);
    QTRY_COMPARE_WITH_TIMEOUT(fx.requests(headOf(SlowLink)).size(), 1, AudioTimeoutMs);
    list.show(newList);
    playback.listChanged();

    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, AudioTimeoutMs);
    QCOMPARE(startedIds(started), QStringList(QString::number(SlowLink)));
    QCOMPARE(started.first().at(2).toInt(), row);
    QCOMPARE(playback.playingListRow(), row);
    QCOMPARE(mediaOf(playback), QString::fromStdString(fx.server().audioUrl(SlowLink, false)));
}

void TestPlaybackController::savedSongAsksNothing()
{
    AppFixture fx;
    SongList list;
    list.show({ShortSong});
    QStringList asked;
    const QString file = fx.workDir() + QStringLiteral("/Miusc/kept.mp3");
    PlaybackController playback(
        list.asPlaybackList(),
        [&](const QString &songId, const std::function<void(const QString &)> &found) {
            asked << songId;
            found(file);
        },
        50);
    QSignalSpy started(&playback, &PlaybackController::songStarted);

    playback.playRow(0);

    QCOMPARE(asked, QStringList(QString::number(ShortSong)));
    QCOMPARE(started.count(), 1);
    QCOMPARE(mediaOf(playback), QUrl::fromLocalFile(file).toString());
    QVERIFY(fx.requests().isEmpty());
}

void TestPlaybackController::savedSongShowsWhatItsFileCarries()
{
    QTemporaryDir cache;
    const QByteArray before = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    const auto restore = qScopeGuard([before] { qputenv("XDG_CACHE_HOME", before); });
    AppFixture fx;
    SongList list;
    list.show({ShortSong});
    const QString file = fx.workDir() + QStringLiteral("/Miusc/kept.mp3");
    PlaybackController playback(
        list.asPlaybackList(), [&](const QString &, const std::function<void(const QString &)> &found) { found(file); }, 50);
    const QByteArray cover = QByteArray::fromStdString(fx.server().coverBytes("7-300.png"));
    const QString lrc = QStringLiteral("[ar:Artist]\n[00:01.00]第一行\n[00:02.00]second line\n");
    QStringList read;
    playback.setSavedExtrasReader([&read, file, cover, lrc](const QString &path) {
        read << path;
        return SavedExtras{cover, lrc};
    });
    QSignalSpy extras(&playback, &PlaybackController::extrasChanged);
    playback.showExtras();

    playback.playRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(extras.count(), 1, AudioTimeoutMs);
    QCOMPARE(read, QStringList(QFileInfo(file).absoluteFilePath()));
    QCOMPARE(playback.playingLyrics(), lyricsWithoutTimeStamps(lrc));
    QVERIFY(playback.playingCoverFile().startsWith(coverCacheFolder() + QLatin1Char('/')));
    QFile kept(playback.playingCoverFile());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), cover);
    // Nothing of it was asked of the service.
    QVERIFY(fx.requests().isEmpty());
}

void TestPlaybackController::rowsThatCannotPlayAreSkipped_data()
{
    QTest::addColumn<QVector<std::int64_t>>("failing");
    QTest::addColumn<bool>("reachesLast");
    const std::int64_t noMedia = 186022;
    const std::int64_t failedHead = faultId(standin::RedirectFaultBase, Fault::Http500);
    const std::int64_t noLocation = faultId(standin::RedirectFaultBase, Fault::NoLocation);
    QTest::newRow("two rows, then the song after") << QVector<std::int64_t>({noMedia, failedHead}) << true;
    QTest::newRow("three rows stop") << QVector<std::int64_t>({noMedia, failedHead, noLocation}) << false;
}

// At the first song's end the rows after it are tried in turn; the third that cannot play in a
// row stops playback, with the line saying why.
void TestPlaybackController::rowsThatCannotPlayAreSkipped()
{
    QFETCH(QVector<std::int64_t>, failing);
    QFETCH(bool, reachesLast);
    Playing p(QVector<std::int64_t>({ShortSong}) + failing + QVector<std::int64_t>({SecondShortSong}));
    auto &[fx, list, playback, started] = p;
    QSignalSpy lines(&playback, &PlaybackController::lineChanged);
    QSignalSpy playing(&playback, &PlaybackController::playingChanged);

    playback.playRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, AudioTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!fx.requests(headOf(failing.last())).isEmpty(), AudioTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!playback.isStarting(), AudioTimeoutMs);

    for (const std::int64_t id : failing)
        QCOMPARE(fx.requests(headOf(id)).size(), 1);
    QCOMPARE(fx.requests(headOf(SecondShortSong)).size(), reachesLast ? 1 : 0);
    QStringList lineTexts;
    for (const QList<QVariant> &call : lines)
        lineTexts << call.at(0).toString();
    QVERIFY(lineTexts.contains(QStringLiteral("获取播放链接失败")));
    if (reachesLast) {
        QCOMPARE(startedIds(started), QStringList({QString::number(ShortSong), QString::number(SecondShortSong)}));
        QCOMPARE(playing.last().at(0).toBool(), true);
    } else {
        QCOMPARE(startedIds(started), QStringList(QString::number(ShortSong)));
        QCOMPARE(lines.last().at(0).toString(), QStringLiteral("获取播放链接失败"));
        QCOMPARE(playing.last().at(0).toBool(), false);
        QCOMPARE(playback.player()->state(), QMediaPlayer::StoppedState);
        QCOMPARE(mediaOf(playback), QString::fromStdString(fx.server().audioUrl(ShortSong, false)));
    }
}

// The back end can stop a song it was just given, with no error, as it may right after the end
// of the one before: the controller tells it again, and a stop of its own stays a stop.
void TestPlaybackController::startDroppedByTheBackEndIsGivenAgain()
{
    Playing p({ShortSong});
    auto &[fx, list, playback, started] = p;

    playback.playRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, AudioTimeoutMs);
    QMediaPlayer *media = playback.player();
    media->stop();
    QTRY_VERIFY_WITH_TIMEOUT(media->state() == QMediaPlayer::PlayingState && media->position() > 0, AudioTimeoutMs);
    QCOMPARE(fx.requests(headOf(ShortSong)).size(), 1);

    playback.stop();
    QTest::qWait(2500);
    QCOMPARE(media->state(), QMediaPlayer::StoppedState);
}

QTEST_MAIN(TestPlaybackController)
#include "tst_playbackcontroller.moc"
