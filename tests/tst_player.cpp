// SPDX-License-Identifier: MIT
// Playback through the real window, the real media back end and the stand-in service.
#include "app/mainwindow.h"
#include "app/trace.h"
#include "songlist/itemdata.h"
#include "songlist/songrowtext.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"

#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QMediaPlayer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <string>

using standin::Fault;

namespace {

constexpr const char *UserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                              "Chrome/75.0.3770.100 Safari/537.36";
constexpr const char *PauseGlyph = ":/IMg/btn_stop.png";
constexpr const char *PlayGlyph = ":/IMg/btn_play.png";
// A start that the media back end loses is reloaded after two seconds of standing still.
constexpr int AudioTimeoutMs = 20000;

constexpr std::int64_t ShortSong = 186001;                        // a 2.56 s clip
constexpr std::int64_t LongSong = standin::BigSongBase + 1;      // 1 MiB, over four minutes
constexpr std::int64_t HourLongSong = standin::BigSongBase + 14; // 14 MiB, over an hour

std::int64_t redirectFault(Fault fault, int n = 0)
{
    return standin::faultId(standin::RedirectFaultBase, fault, n);
}

QString redirectTarget(std::int64_t songId)
{
    return QStringLiteral("/song/media/outer/url?id=%1.mp3").arg(songId);
}

QMediaPlayer *player(MainWindow *window)
{
    return window->findChild<QMediaPlayer *>();
}

QString labelText(MainWindow *window, const char *name)
{
    return AppFixture::widget<QLabel>(window, name)->text();
}

// Plays a song and waits until the back end really decodes it.
void startSong(AppFixture &fx, MainWindow *window, std::int64_t songId)
{
    AppFixture::doubleClickSong(window, songId);
    const QMediaPlayer *media = player(window);
    QTRY_VERIFY2_WITH_TIMEOUT(media->position() > 0,
                              qPrintable(QStringLiteral("state %1, media status %2, buffer %3 %")
                                             .arg(media->state())
                                             .arg(media->mediaStatus())
                                             .arg(media->bufferStatus())),
                              AudioTimeoutMs);
    QCOMPARE(player(window)->currentMedia().request().url().toString(),
             QString::fromStdString(fx.server().audioUrl(songId, false)));
}

// A drag of a slider: sliderMoved reaches the window, as from the mouse.
void dragSlider(MainWindow *window, const char *name, int value)
{
    auto *slider = AppFixture::widget<QSlider>(window, name);
    slider->setSliderDown(true);
    slider->setSliderPosition(value);
    slider->setSliderDown(false);
}

void clickPlayButton(MainWindow *window)
{
    QTest::mouseClick(AppFixture::widget<QPushButton>(window, "btn_play"), Qt::LeftButton);
}

} // namespace

class TestPlayer : public QObject
{
    Q_OBJECT

private slots:
    void doubleClickPlaysSong();
    void streamsReadThroughLibsoup2();
    void songEndStopsOnTick();
    void hourLongSongShowsHours();
    void missingLinkKeepsSong_data();
    void missingLinkKeepsSong();
    void headFailureChangesNothing_data();
    void headFailureChangesNothing();
    void doubleClickDuringResolveIsIgnored();
    void playButton_data();
    void playButton();
    void seekAndVolumeFollowDrags();
};

void TestPlayer::doubleClickPlaysSong()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    fx.server().clearRequests();

    startSong(fx, window.get(), ShortSong);

    const QVector<standin::RecordedRequest> heads = fx.requests(redirectTarget(ShortSong));
    QCOMPARE(heads.size(), 1);
    QCOMPARE(heads[0].method, std::string("HEAD"));
    QCOMPARE(heads[0].target, redirectTarget(ShortSong).toStdString());
    // The two headers the program sets, in its order, between the HTTP client's own.
    QStringList names;
    for (const auto &header : heads[0].headers)
        names << QString::fromStdString(header.first);
    QCOMPARE(names, QStringList({"Host", "Connection", "User-Agent", "Accept-Encoding", "Accept-Language"}));
    QCOMPARE(heads[0].header("Host"), fx.server().serviceHost());
    QCOMPARE(heads[0].header("Connection"), std::string("keep-alive"));
    QCOMPARE(heads[0].header("User-Agent"), std::string(UserAgent));

    const ItemData song = AppFixture::listedSong(window.get());
    standin::SongRecord record;
    QVERIFY(fx.server().findSong(ShortSong, &record));
    QCOMPARE(song.name.toStdString(), record.name);
    QStringList artists;
    for (const standin::ArtistRecord &artist : record.artists)
        artists << QString::fromStdString(artist.name);
    QCOMPARE(labelText(window.get(), "currentPlayName"), song.name + QStringLiteral(" - ") + artists.join(QStringLiteral(" / ")));
    QCOMPARE(labelText(window.get(), "label_errorTip"), QStringLiteral(" "));
    QVERIFY(AppFixture::showsGlyph(window.get(), PauseGlyph));
    QCOMPARE(player(window.get())->volume(), 50);

    // The position tick runs once the back end reports its status while playing.
    QTRY_COMPARE_WITH_TIMEOUT(labelText(window.get(), "label_total"), QStringLiteral("00:02"), AudioTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(labelText(window.get(), "label_current"), QStringLiteral("00:01"), AudioTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(AppFixture::widget<QSlider>(window.get(), "Slider")->value(), 50, AudioTimeoutMs);
}

void TestPlayer::streamsReadThroughLibsoup2()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    startSong(fx, window.get(), ShortSong);
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray loaded = maps.readAll();
    QVERIFY(loaded.contains("libsoup-2.4.so"));
    QVERIFY(!loaded.contains("libsoup-3.0.so"));
}

void TestPlayer::songEndStopsOnTick()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    startSong(fx, window.get(), ShortSong);
    auto *slider = AppFixture::widget<QSlider>(window.get(), "Slider");
    QTRY_COMPARE_WITH_TIMEOUT(slider->value(), 50, AudioTimeoutMs);

    // The back end stopping by itself would leave the pause glyph; the tick shows the play glyph.
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::showsGlyph(window.get(), PlayGlyph), AudioTimeoutMs);
    QCOMPARE(player(window.get())->state(), QMediaPlayer::StoppedState);
    QCOMPARE(slider->value(), 0);
}

void TestPlayer::hourLongSongShowsHours()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    startSong(fx, window.get(), HourLongSong);
    QTRY_VERIFY_WITH_TIMEOUT(player(window.get())->duration() >= 3600000, AudioTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(labelText(window.get(), "label_current"), QStringLiteral("00:01"), AudioTimeoutMs);
    QCOMPARE(labelText(window.get(), "label_total"), durationText(player(window.get())->duration()));
    QVERIFY2(labelText(window.get(), "label_total").startsWith(QStringLiteral("1:")), qPrintable(labelText(window.get(), "label_total")));
}

void TestPlayer::missingLinkKeepsSong_data()
{
    QTest::addColumn<qint64>("songId");
    standin::StandInServer catalogue;
    qint64 withoutMedia = 0;
    for (const standin::SongRecord &song : catalogue.songs()) {
        if (!song.hasMedia)
            withoutMedia = song.id;
    }
    QVERIFY(withoutMedia != 0);
    QTest::newRow("not-found page") << withoutMedia;
    QTest::newRow("file: address") << qint64(redirectFault(Fault::FileLocation));
    QTest::newRow("gst-pipeline: address") << qint64(redirectFault(Fault::PipelineLocation));
    QTest::newRow("no Location") << qint64(redirectFault(Fault::NoLocation));
    QTest::newRow("empty Location") << qint64(redirectFault(Fault::Empty));
}

void TestPlayer::missingLinkKeepsSong()
{
    QFETCH(qint64, songId);
    AppFixture fx;
    auto window = fx.makeWindow();
    startSong(fx, window.get(), LongSong);
    const QString playing = labelText(window.get(), "currentPlayName");
    const QUrl playingUrl = player(window.get())->currentMedia().request().url();

    // The trace line is read, so the trace is on for this test alone.
    setUpTrace(true);
    const auto traceOff = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("address error!$")));
    AppFixture::doubleClickSong(window.get(), songId);

    QCOMPARE(fx.requests(redirectTarget(songId)).size(), 1);
    QCOMPARE(labelText(window.get(), "label_errorTip"), QStringLiteral("获取播放链接失败"));
    QCOMPARE(labelText(window.get(), "currentPlayName"), playing);
    QCOMPARE(player(window.get())->currentMedia().request().url(), playingUrl);
    QCOMPARE(player(window.get())->state(), QMediaPlayer::PlayingState);

    // The next good start clears the message to a single space.
    startSong(fx, window.get(), ShortSong);
    QCOMPARE(labelText(window.get(), "label_errorTip"), QStringLiteral(" "));
}

void TestPlayer::headFailureChangesNothing_data()
{
    QTest::addColumn<qint64>("songId");
    QTest::addColumn<int>("heads");
    QTest::newRow("status 500") << qint64(redirectFault(Fault::Http500)) << 1;
    // The HTTP client itself sends a request once more when the connection drops before any answer.
    QTest::newRow("connection reset") << qint64(redirectFault(Fault::Reset)) << 2;
    QTest::newRow("stalled past the time-out") << qint64(redirectFault(Fault::Stall)) << 1;
}

void TestPlayer::headFailureChangesNothing()
{
    QFETCH(qint64, songId);
    QFETCH(int, heads);
    AppFixture fx(500);
    auto window = fx.makeWindow();
    startSong(fx, window.get(), LongSong);
    const QString playing = labelText(window.get(), "currentPlayName");
    const QUrl playingUrl = player(window.get())->currentMedia().request().url();

    AppFixture::doubleClickSong(window.get(), songId);

    QCOMPARE(fx.requests(redirectTarget(songId)).size(), heads);
    // As the search that listed the song left it: a good answer clears the line.
    QCOMPARE(labelText(window.get(), "label_errorTip"), QString());
    QCOMPARE(labelText(window.get(), "currentPlayName"), playing);
    QCOMPARE(player(window.get())->currentMedia().request().url(), playingUrl);
    QCOMPARE(player(window.get())->state(), QMediaPlayer::PlayingState);
}

void TestPlayer::doubleClickDuringResolveIsIgnored()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const std::int64_t slowSong = redirectFault(Fault::Delay, 1000);
    bool firstReturned = false;
    bool secondReturnedFirst = false;
    int headsDuringWait = 0;

    // Fires inside the first double-click's wait for its answer.
    QTimer::singleShot(200, window.get(), [&] {
        auto *view = AppFixture::widget<QListView>(window.get(), "listView");
        AppFixture::doubleClickRow(view, view->model()->index(0, 0));
        secondReturnedFirst = !firstReturned;
        headsDuringWait = fx.requests(redirectTarget(slowSong)).size();
    });
    AppFixture::doubleClickSong(window.get(), slowSong);
    firstReturned = true;

    QVERIFY(secondReturnedFirst);
    QCOMPARE(headsDuringWait, 1);
    QCOMPARE(fx.requests(redirectTarget(slowSong)).size(), 1);
    QCOMPARE(player(window.get())->currentMedia().request().url().toString(),
             QString::fromStdString(fx.server().audioUrl(slowSong, false)));
    QCOMPARE(labelText(window.get(), "label_errorTip"), QStringLiteral(" "));
}

void TestPlayer::playButton_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QMediaPlayer::State>("afterClick");
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<QMediaPlayer::State>("afterSecondClick");
    // A stopped player plays (from 0) and leaves the playing flag as it was: true after a double-click.
    QTest::newRow("stopped, nothing loaded") << "fresh" << QMediaPlayer::StoppedState << PauseGlyph
                                             << QMediaPlayer::StoppedState;
    QTest::newRow("stopped at the song's end") << "ended" << QMediaPlayer::PlayingState << PauseGlyph
                                               << QMediaPlayer::PausedState;
    QTest::newRow("playing") << "playing" << QMediaPlayer::PausedState << PlayGlyph << QMediaPlayer::PlayingState;
    QTest::newRow("paused") << "paused" << QMediaPlayer::PlayingState << PauseGlyph << QMediaPlayer::PausedState;
}

void TestPlayer::playButton()
{
    QFETCH(QString, from);
    QFETCH(QMediaPlayer::State, afterClick);
    QFETCH(QString, glyph);
    QFETCH(QMediaPlayer::State, afterSecondClick);
    AppFixture fx;
    auto window = fx.makeWindow();
    QMediaPlayer *media = player(window.get());
    if (from == QLatin1String("ended")) {
        startSong(fx, window.get(), ShortSong);
        QTRY_VERIFY_WITH_TIMEOUT(AppFixture::showsGlyph(window.get(), PlayGlyph), AudioTimeoutMs);
    } else if (from != QLatin1String("fresh")) {
        startSong(fx, window.get(), LongSong);
        if (from == QLatin1String("paused"))
            clickPlayButton(window.get());
    }

    clickPlayButton(window.get());
    QTRY_COMPARE_WITH_TIMEOUT(media->state(), afterClick, AudioTimeoutMs);
    QVERIFY(AppFixture::showsGlyph(window.get(), glyph.toLatin1().constData()));

    clickPlayButton(window.get());
    QTRY_COMPARE_WITH_TIMEOUT(media->state(), afterSecondClick, AudioTimeoutMs);
}

void TestPlayer::seekAndVolumeFollowDrags()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    startSong(fx, window.get(), LongSong);
    QMediaPlayer *media = player(window.get());
    QTRY_VERIFY_WITH_TIMEOUT(media->duration() > 100000, AudioTimeoutMs);

    // 29 % of the song's whole seconds, worked out here rather than by the function under test;
    // the single-precision fraction may land it a second early. Played from the start, the song
    // would not get there before the test gives up.
    const qint64 seconds = media->duration() / 1000;
    const qint64 expected = seconds * 29 / 100 * 1000;
    QVERIFY(expected > AudioTimeoutMs + 2000);
    dragSlider(window.get(), "Slider", 29);
    QTRY_VERIFY_WITH_TIMEOUT(media->position() >= expected - 1000 && media->position() < expected + 2000,
                             AudioTimeoutMs);

    // A click on the groove or a key moves the volume slider without reaching the player.
    AppFixture::widget<QSlider>(window.get(), "verticalSlider")->setValue(20);
    QCOMPARE(media->volume(), 50);
    dragSlider(window.get(), "verticalSlider", 30);
    QCOMPARE(media->volume(), 30);
}

QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
