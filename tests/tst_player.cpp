// SPDX-License-Identifier: MIT
// Playback through the real window, the real media back end and the stand-in service.
#include "app/mainwindow.h"
#include "download/songtags.h"
#include "player/playbackcontroller.h"
#include "player/playbackmath.h"
#include "service/trace.h"
#include "songlist/itemdata.h"
#include "songlist/songrowtext.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/savedsong.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

using standin::Fault;

// newListKeepsSongPlaying_data() has a column of this type, and the test's rows travel as QVariant
// values, which need a declared meta type. The macro has to stand outside every namespace and
// ahead of the first use of the type in a column.
Q_DECLARE_METATYPE(QVector<std::int64_t>)

namespace {

constexpr const char *UserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                              "Chrome/75.0.3770.100 Safari/537.36";
constexpr const char *PauseGlyph = ":/IMg/btn_stop.png";
constexpr const char *PlayGlyph = ":/IMg/btn_play.png";
// The form's own play glyph, shown until a song first plays.
constexpr const char *FormPlayGlyph = ":/IMg/btn_play2.png";
// A start that the media back end loses is reloaded after two seconds of standing still.
constexpr int AudioTimeoutMs = 20000;

constexpr std::int64_t ShortSong = standin::ShortSongBase + 1;    // a 2.56 s clip
constexpr std::int64_t SecondShortSong = standin::ShortSongBase + 2;
constexpr std::int64_t ThirdShortSong = standin::ShortSongBase + 3;
// At the 4000 bytes a second that 6000 bytes for a second and a half imply, 1 MiB lasts 1048576 /
// 4000 = 262 s. Tests that need a song to be still playing after several checks use this one.
constexpr std::int64_t LongSong = standin::BigSongBase + 1;      // 1 MiB, over four minutes
// By the same reckoning 14 MiB last about 3670 s, just over the 3600 s that
// hourLongSongShowsHours() waits for; 13 MiB would last 3407 s and fall short.
constexpr std::int64_t HourLongSong = standin::BigSongBase + 14; // 14 MiB, over an hour

// The id of a song whose play-link request meets the given fault, while the audio faults are built
// on AudioFaultBase instead. n is the fault's own measure, such as the 1000 passed with
// Fault::Delay, and stays 0 for the others used here.
std::int64_t redirectFault(Fault fault, int n = 0)
{
    return standin::faultId(standin::RedirectFaultBase, fault, n);
}

std::int64_t audioFault(Fault fault, int n)
{
    return standin::faultId(standin::AudioFaultBase, fault, n);
}

// The path and query under which the server records the request for a song's play link; 186022
// gives /song/media/outer/url?id=186022.mp3. Counting the requests of this target tells whether a
// row was tried, and how often.
QString redirectTarget(std::int64_t songId)
{
    return QStringLiteral("/song/media/outer/url?id=%1.mp3").arg(songId);
}

// Null as long as the window has not made its player, which playerMadeAfterFirstFrame() shows to
// happen after the first frame. The callers use the result at once, so they need a window that is
// past that point.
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
    // A position above 0 is the proof of decoding: the player's state turns to playing as soon as
    // play() is called, before any audio has arrived. When the wait runs out, the message gives
    // the state, status and buffer fill. As with any QTest check in a helper, a failure returns
    // from this function alone and the calling test goes on, already recorded as failed.
    QTRY_VERIFY2_WITH_TIMEOUT(media->position() > 0,
                              qPrintable(QStringLiteral("state %1, media status %2, buffer %3 %")
                                             .arg(media->state())
                                             .arg(media->mediaStatus())
                                             .arg(media->bufferStatus())),
                              AudioTimeoutMs);
    // The player must hold the audio address that the play link led to, not the play link itself.
    // The false asks for the normal-quality address.
    QCOMPARE(player(window)->currentMedia().request().url().toString(),
             QString::fromStdString(fx.server().audioUrl(songId, false)));
}

// The target of the audio itself, fetched by the media back end once the play link is resolved.
// Its presence in the record shows that a link was good and the song was tried; its absence, that
// nothing was streamed.
QString audioTarget(std::int64_t songId)
{
    return QStringLiteral("/audio/%1.mp3").arg(songId);
}

QListView *listView(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView");
}

// Lists the songs of the ids, in this order.
void listSongs(MainWindow *window, const QVector<std::int64_t> &songIds)
{
    // The ids become one keyword, for example 5 and 7 give "song-5,7". Their order matters to the
    // callers, which address rows by number and expect playback to go down the list.
    QStringList ids;
    for (const std::int64_t id : songIds)
        ids << QString::number(id);
    AppFixture::search(window, QStringLiteral("song-") + ids.join(QLatin1Char(',')));
    QListView *view = listView(window);
    QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), songIds.size(), AudioTimeoutMs);
    // The row count comes from the model, but a double-click needs a place on the screen, so this
    // also waits until the view has given row 0 a rectangle.
    QTRY_VERIFY_WITH_TIMEOUT(view->visualRect(view->model()->index(0, 0)).isValid(), AudioTimeoutMs);
}

// Writes the song's normal-quality audio with its tag into the default download folder, as a
// download saves it; the file's path, empty when it could not be written.
QString saveSong(AppFixture &fx, std::int64_t songId, const QString &name)
{
    const QString path = fx.workDir() + QStringLiteral("/Miusc/") + name;
    SongTags tags;
    tags.title = name;
    tags.songId = QString::number(songId);
    const QByteArray audio = QByteArray::fromStdString(fx.server().audioBytes(tags.songId.toStdString(), false));
    return writeTaggedSong(path, tags, audio) ? path : QString();
}

// The address the player was last given. It stays after the song has ended or failed, so tests
// that want to know that a song is heard also look at the position or the state.
QString playingUrl(MainWindow *window)
{
    return player(window)->currentMedia().request().url().toString();
}

// The rows the list marks as playing.
QVector<int> playingRows(MainWindow *window)
{
    // Collects every marked row rather than the first, so a comparison with a single row also
    // fails if an old mark was left behind. The result is empty when the playing song is not in
    // the list shown.
    QVector<int> rows;
    const QAbstractItemModel *model = listView(window)->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(NowPlayingRole).toBool())
            rows << row;
    }
    return rows;
}

// A drag of a slider: sliderMoved reaches the window, as from the mouse.
void dragSlider(MainWindow *window, const char *name, int value)
{
    auto *slider = AppFixture::widget<QSlider>(window, name);
    // The slider has to be down first: setSliderPosition() emits sliderMoved only in that state.
    // Without it the value would change as by setValue(), which the window does not take for a
    // drag.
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
    void songPlaysToItsEnd();
    void hourLongSongShowsHours();
    void missingLinkKeepsSong_data();
    void missingLinkKeepsSong();
    void headFailureChangesNothing_data();
    void headFailureChangesNothing();
    void doubleClickDuringStartPlaysTheLast();
    void listReplacedDuringResolve_data();
    void listReplacedDuringResolve();
    void nextSongWaitsForTheOneLoading_data();
    void nextSongWaitsForTheOneLoading();
    void pauseWaitsForTheSongLoading();
    void playButton_data();
    void playButton();
    void playButtonStartsARow_data();
    void playButtonStartsARow();
    void seekAndVolumeFollowDrags();
    void grooveClickSeeks();
    void listPlaysOn();
    void rowsThatCannotPlayAreSkipped_data();
    void rowsThatCannotPlayAreSkipped();
    void threeRowsThatCannotPlayStop();
    void threeLinksThatCannotBeHadStop_data();
    void threeLinksThatCannotBeHadStop();
    void doubleClickOnRowWithoutAudio();
    void songBrokenOffGoesOn();
    void newListKeepsSongPlaying_data();
    void newListKeepsSongPlaying();
    void savedSongPlaysFromItsFile();
    void playingRowKeptInView();
    void nowPlayingShownWhole();
    void playerMadeAfterFirstFrame();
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
    // Without the desktop's media controls nothing shows a cover or lyrics: none is asked for.
    for (const standin::RecordedRequest &request : fx.requests()) {
        const QString target = QString::fromStdString(request.target);
        QVERIFY2(!target.startsWith(QLatin1String("/api/song/lyric")) && !target.startsWith(QLatin1String("/api/song/detail")),
                 qPrintable(target));
    }
}

void TestPlayer::streamsReadThroughLibsoup2()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    startSong(fx, window.get(), ShortSong);
    // The maps file of Linux names each library loaded into this process. It is read after a song
    // has started because GStreamer loads its HTTP source, and libsoup with it, when a stream is
    // opened. The 2.4 and 3.0 libraries cannot live in one process, hence the check that the other
    // is absent.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray loaded = maps.readAll();
    QVERIFY(loaded.contains("libsoup-2.4.so"));
    QVERIFY(!loaded.contains("libsoup-3.0.so"));
}

void TestPlayer::songPlaysToItsEnd()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    // Set up before the song starts, so that the end of the short clip is recorded even if it
    // comes while startSong() is still waiting.
    QSignalSpy statuses(player(window.get()), &QMediaPlayer::mediaStatusChanged);
    startSong(fx, window.get(), ShortSong);
    auto *slider = AppFixture::widget<QSlider>(window.get(), "Slider");

    // The back end plays the song out; nothing stops it on the way.
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains({QVariant::fromValue(QMediaPlayer::EndOfMedia)}), AudioTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::showsGlyph(window.get(), PlayGlyph), AudioTimeoutMs);
    QCOMPARE(player(window.get())->state(), QMediaPlayer::StoppedState);
    // The time labels and the slider show the end, which is what was heard last.
    const QString end = durationText(player(window.get())->duration());
    // The clip lasts 2.56 s, and the text cuts to whole seconds instead of rounding to 00:03.
    QCOMPARE(end, QStringLiteral("00:02"));
    QCOMPARE(labelText(window.get(), "label_total"), end);
    QCOMPARE(labelText(window.get(), "label_current"), end);
    QCOMPARE(slider->value(), slider->maximum());
}

void TestPlayer::hourLongSongShowsHours()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    startSong(fx, window.get(), HourLongSong);
    // The duration is known some time after the first sound, so it is waited for; 3600000 ms is
    // one hour. The wait for 00:01 that follows makes sure a position tick has filled the labels.
    QTRY_VERIFY_WITH_TIMEOUT(player(window.get())->duration() >= 3600000, AudioTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(labelText(window.get(), "label_current"), QStringLiteral("00:01"), AudioTimeoutMs);
    QCOMPARE(labelText(window.get(), "label_total"), durationText(player(window.get())->duration()));
    // From an hour on the text must have an hours field: 3670 s without one would read as 61
    // minutes.
    QVERIFY2(labelText(window.get(), "label_total").startsWith(QStringLiteral("1:")), qPrintable(labelText(window.get(), "label_total")));
}

void TestPlayer::missingLinkKeepsSong_data()
{
    // The rows cast to qint64 because a column accepts exactly its declared type, and std::int64_t
    // is long on 64-bit Linux while qint64 is long long.
    QTest::addColumn<qint64>("songId");
    // A server made just to look through its catalogue for a song without audio. The test then
    // uses the id with the server of its own fixture, so the catalogue has to be the same in each.
    // The loop keeps the last such song, any of them would do, and the check after it stops here
    // if there is none.
    standin::StandInServer catalogue;
    qint64 withoutMedia = 0;
    for (const standin::SongRecord &song : catalogue.songs()) {
        if (!song.hasMedia)
            withoutMedia = song.id;
    }
    QVERIFY(withoutMedia != 0);
    QTest::newRow("not-found page") << withoutMedia;
    // Qt's GStreamer back end takes file: and gst-pipeline: addresses as media, so handing these
    // redirects on would replace the playing song. They have to count as no link at all.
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
    // The long song is still playing when the checks at the end ask for PlayingState; a short clip
    // could have run out by then.
    startSong(fx, window.get(), LongSong);
    const QString playing = labelText(window.get(), "currentPlayName");
    // From here to the end of the test this name hides the helper playingUrl(); it is the address
    // before the failing double-click.
    const QUrl playingUrl = player(window.get())->currentMedia().request().url();

    // The trace line is read, so the trace is on for this test alone.
    setUpTrace(true);
    // Filter rules hold for the whole process. The guard resets them even when a check below
    // returns early, so later tests run without the trace.
    const auto traceOff = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    // This does more than silence the line: QTest fails the test if the message does not come. It
    // has to be set before the double-click that causes it.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("address error!$")));
    AppFixture::doubleClickSong(window.get(), songId);

    // One request, with no second try, since an answer did arrive; it merely held no usable link.
    QCOMPARE(fx.requests(redirectTarget(songId)).size(), 1);
    QCOMPARE(labelText(window.get(), "label_errorTip"), QStringLiteral("获取播放链接失败"));
    QCOMPARE(labelText(window.get(), "currentPlayName"), playing);
    QCOMPARE(player(window.get())->currentMedia().request().url(), playingUrl);
    QCOMPARE(player(window.get())->state(), QMediaPlayer::PlayingState);

    // The next good start clears the message to a single space.
    startSong(fx, window.get(), ShortSong);
    QCOMPARE(labelText(window.get(), "label_errorTip"), QStringLiteral(" "));
}

// These rows give no answer that could be read as "no such link", unlike those of
// missingLinkKeepsSong_data(). After a double-click such a failure shows no message, whereas the
// list playing on to such a row does show one, as rowsThatCannotPlayAreSkipped() expects.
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

    // Returns when the request has failed, in the stalled row by the time-out, so the count and
    // the labels below are final.
    AppFixture::doubleClickSong(window.get(), songId);

    QCOMPARE(fx.requests(redirectTarget(songId)).size(), heads);
    // As the search that listed the song left it: a good answer clears the line.
    QCOMPARE(labelText(window.get(), "label_errorTip"), QString());
    QCOMPARE(labelText(window.get(), "currentPlayName"), playing);
    QCOMPARE(player(window.get())->currentMedia().request().url(), playingUrl);
    QCOMPARE(player(window.get())->state(), QMediaPlayer::PlayingState);
}

// The first row's link is slow; a double-click on the second row meanwhile plays that row, and
// the first row's answer, when it comes, changes nothing.
void TestPlayer::doubleClickDuringStartPlaysTheLast()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const std::int64_t slowSong = redirectFault(Fault::Delay, 1000);
    listSongs(window.get(), {slowSong, ShortSong});
    QListView *view = listView(window.get());

    // Once the slow song's request is on the wire.
    bool clicked = false;
    // The manager also carries the playing song's lyrics and cover: the heads alone are counted.
    int headsAnswered = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, window.get(), [&] {
        if (clicked || fx.requests(redirectTarget(slowSong)).isEmpty())
            return;
        clicked = true;
        auto *network = window->findChild<PlaybackController *>()->findChild<QNetworkAccessManager *>();
        connect(network, &QNetworkAccessManager::finished, network, [&headsAnswered](QNetworkReply *reply) {
            headsAnswered += reply->operation() == QNetworkAccessManager::HeadOperation ? 1 : 0;
        });
        AppFixture::doubleClickRow(view, view->model()->index(1, 0));
    });
    watch.start(10);
    AppFixture::doubleClickRow(view, view->model()->index(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(clicked, AudioTimeoutMs);
    watch.stop();

    const QString shortUrl = QString::fromStdString(fx.server().audioUrl(ShortSong, false));
    QTRY_COMPARE_WITH_TIMEOUT(playingUrl(window.get()), shortUrl, AudioTimeoutMs);
    // Both links answered: the slow one's answer is dropped, not played.
    QTRY_COMPARE_WITH_TIMEOUT(headsAnswered, 2, AudioTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(player(window.get())->position() > 0, AudioTimeoutMs);
    QCOMPARE(playingUrl(window.get()), shortUrl);
    QCOMPARE(fx.requests(redirectTarget(slowSong)).size(), 1);
    QVERIFY(fx.requests(audioTarget(slowSong)).isEmpty());
    QCOMPARE(playingRows(window.get()), QVector<int>({1}));
    const QString shortName = itemDataFromVariant(view->model()->index(1, 0).data(SongRole)).name;
    QVERIFY(labelText(window.get(), "currentPlayName").startsWith(shortName + QStringLiteral(" - ")));
    QCOMPARE(labelText(window.get(), "label_errorTip"), QStringLiteral(" "));
}

void TestPlayer::listReplacedDuringResolve_data()
{
    // With playingOn the test double-clicks row 0, and the list reaches the slow song in row 1
    // when the short clip ends; without it, row 1 is double-clicked directly. Both ways must take
    // a list change during the wait alike.
    QTest::addColumn<bool>("playingOn");
    QTest::addColumn<bool>("songInNewList");
    QTest::newRow("double-click, the song in the new list") << false << true;
    QTest::newRow("double-click, the song not in it") << false << false;
    QTest::newRow("the list plays on, the song in the new list") << true << true;
    QTest::newRow("the list plays on, the song not in it") << true << false;
}

// The row that was double-clicked, or that the list played on to, is gone once its play link is
// resolved: the song plays all the same, marked where the new list has it.
void TestPlayer::listReplacedDuringResolve()
{
    QFETCH(bool, playingOn);
    QFETCH(bool, songInNewList);
    AppFixture fx;
    auto window = fx.makeWindow();
    const std::int64_t slowSong = redirectFault(Fault::Delay, 1000);
    // The slow song is put at row 1 of the new list or left out, which gives the two expected
    // marks at the end: row 1 or none.
    const QVector<std::int64_t> newList =
        songInNewList ? QVector<std::int64_t>({ThirdShortSong, slowSong}) : QVector<std::int64_t>({ThirdShortSong});
    listSongs(window.get(), {ShortSong, slowSong});

    // Inside the wait for the slow song's link, once its request is on the wire.
    bool replaced = false;
    // Polls the request record, because in the playing-on rows the wait begins at the clip's end,
    // a moment the test cannot name in advance. Acting on the recorded request makes sure the list
    // is replaced after the link was asked for and before its delayed answer.
    QTimer watch;
    connect(&watch, &QTimer::timeout, window.get(), [&] {
        if (replaced || fx.requests(redirectTarget(slowSong)).isEmpty())
            return;
        // First: the listing waits for its answer, and ticks come in that wait.
        replaced = true;
        listSongs(window.get(), newList);
    });
    watch.start(10);
    AppFixture::doubleClickRow(listView(window.get()), listView(window.get())->model()->index(playingOn ? 0 : 1, 0));

    // After a double-click on the slow song this holds already, since the replacing happened
    // inside that call. When the list plays on, the first clip has to end before the request even
    // goes out.
    QTRY_VERIFY_WITH_TIMEOUT(replaced, AudioTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(playingUrl(window.get()), QString::fromStdString(fx.server().audioUrl(slowSong, false)),
                              AudioTimeoutMs);
    QCOMPARE(listView(window.get())->model()->rowCount(), newList.size());
    QCOMPARE(playingRows(window.get()), songInNewList ? QVector<int>({1}) : QVector<int>());
}

void TestPlayer::nextSongWaitsForTheOneLoading_data()
{
    QTest::addColumn<std::int64_t>("loadingSong");
    QTest::addColumn<bool>("loads");
    // The audio answers after a second: the next song waits until it has loaded.
    QTest::newRow("loads late") << audioFault(Fault::Delay, 1000) << true;
    // Headers and then nothing: the next song waits no longer than the limit.
    QTest::newRow("never loads") << audioFault(Fault::Stall, 0) << false;
}

void TestPlayer::nextSongWaitsForTheOneLoading()
{
    QFETCH(std::int64_t, loadingSong);
    QFETCH(bool, loads);
    AppFixture fx;
    auto window = fx.makeWindow();
    listSongs(window.get(), {loadingSong, ShortSong});
    QListView *view = listView(window.get());
    const QString loadingUrl = QString::fromStdString(fx.server().audioUrl(loadingSong, false));
    const QString nextUrl = QString::fromStdString(fx.server().audioUrl(ShortSong, false));

    AppFixture::doubleClickRow(view, view->model()->index(0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(playingUrl(window.get()), loadingUrl, AudioTimeoutMs);
    QMediaPlayer *media = player(window.get());
    QCOMPARE(media->mediaStatus(), QMediaPlayer::LoadingMedia);
    // What the player goes through from here on, in order.
    QStringList events;
    connect(media, &QMediaPlayer::mediaStatusChanged, window.get(), [&](QMediaPlayer::MediaStatus status) {
        if (playingUrl(window.get()) == loadingUrl && status != QMediaPlayer::LoadingMedia)
            events << QStringLiteral("loaded");
    });
    connect(media, &QMediaPlayer::currentMediaChanged, window.get(), [&](const QMediaContent &content) {
        events << content.request().url().toString();
    });
    AppFixture::doubleClickRow(view, view->model()->index(1, 0));

    QTRY_VERIFY_WITH_TIMEOUT(media->position() > 0 && playingUrl(window.get()) == nextUrl, AudioTimeoutMs);
    QCOMPARE(events.filter(QStringLiteral("/audio/")), QStringList({nextUrl}));
    QCOMPARE(events.first(), loads ? QStringLiteral("loaded") : nextUrl);
    QCOMPARE(playingRows(window.get()), QVector<int>({1}));
}

void TestPlayer::pauseWaitsForTheSongLoading()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const std::int64_t lateSong = audioFault(Fault::Delay, 1000);
    listSongs(window.get(), {lateSong});
    QListView *view = listView(window.get());
    AppFixture::doubleClickRow(view, view->model()->index(0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(playingUrl(window.get()), QString::fromStdString(fx.server().audioUrl(lateSong, false)),
                              AudioTimeoutMs);
    QMediaPlayer *media = player(window.get());
    QCOMPARE(media->mediaStatus(), QMediaPlayer::LoadingMedia);
    QStringList events;
    connect(media, &QMediaPlayer::mediaStatusChanged, window.get(), [&](QMediaPlayer::MediaStatus status) {
        if (status != QMediaPlayer::LoadingMedia && !events.contains(QStringLiteral("loaded")))
            events << QStringLiteral("loaded");
    });
    connect(media, &QMediaPlayer::stateChanged, window.get(), [&](QMediaPlayer::State state) {
        if (state == QMediaPlayer::PausedState)
            events << QStringLiteral("paused");
    });
    QTest::mouseClick(AppFixture::widget<QPushButton>(window.get(), "btn_play"), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(media->state(), QMediaPlayer::PausedState, AudioTimeoutMs);
    QCOMPARE(events, QStringList({QStringLiteral("loaded"), QStringLiteral("paused")}));
    QCOMPARE(AppFixture::widget<QPushButton>(window.get(), "btn_play")->accessibleName(), playButtonName(false));
}

void TestPlayer::playButton_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QMediaPlayer::State>("afterClick");
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<QMediaPlayer::State>("afterSecondClick");
    // An empty list gives the button nothing to play: it keeps offering play.
    QTest::newRow("empty list, nothing loaded") << "fresh" << QMediaPlayer::StoppedState << FormPlayGlyph
                                                << QMediaPlayer::StoppedState;
    // A stopped player plays (from 0) and leaves the playing flag as it was: true after a double-click.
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
    // The short clip reaches its end by itself, seen by the button going back to the play glyph.
    // The other states use the long song, which cannot end during the test, and the paused one is
    // reached through the button itself.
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
    // The Latin-1 copy is a temporary that lives until the end of this statement, long enough for
    // the call to read the pointer.
    QVERIFY(AppFixture::showsGlyph(window.get(), glyph.toLatin1().constData()));

    clickPlayButton(window.get());
    QTRY_COMPARE_WITH_TIMEOUT(media->state(), afterSecondClick, AudioTimeoutMs);
}

void TestPlayer::playButtonStartsARow_data()
{
    QTest::addColumn<int>("clickedRow"); // -1: none, nothing selected
    QTest::addColumn<int>("playedRow");
    QTest::newRow("nothing selected: the first row") << -1 << 0;
    QTest::newRow("the selected row") << 1 << 1;
    QTest::newRow("the last row selected") << 2 << 2;
}

void TestPlayer::playButtonStartsARow()
{
    QFETCH(int, clickedRow);
    QFETCH(int, playedRow);
    AppFixture fx;
    auto window = fx.makeWindow();
    const QVector<std::int64_t> ids{ShortSong, SecondShortSong, ThirdShortSong};
    listSongs(window.get(), ids);
    QListView *view = listView(window.get());
    if (clickedRow >= 0)
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(clickedRow, 0)).center());
    QCOMPARE(view->selectionModel()->selectedIndexes().size(), clickedRow >= 0 ? 1 : 0);
    fx.server().clearRequests();

    clickPlayButton(window.get());
    AppFixture::awaitPlayStart(window.get());

    // What a double-click on the row does: its play link asked for, its song given to the player.
    const std::int64_t played = ids[playedRow];
    QCOMPARE(fx.requests(QStringLiteral("/song/media/outer/url?")).size(), 1);
    QCOMPARE(fx.requests(redirectTarget(played)).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(playingUrl(window.get()), QString::fromStdString(fx.server().audioUrl(played, false)),
                              AudioTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(player(window.get())->position() > 0, AudioTimeoutMs);
    QCOMPARE(player(window.get())->state(), QMediaPlayer::PlayingState);
    QVERIFY(AppFixture::showsGlyph(window.get(), PauseGlyph));
    const ItemData song = itemDataFromVariant(view->model()->index(playedRow, 0).data(SongRole));
    QVERIFY(labelText(window.get(), "currentPlayName").startsWith(song.name + QStringLiteral(" - ")));
    QCOMPARE(playingRows(window.get()), QVector<int>{playedRow});

    // With the song loaded the button pauses it, as before.
    clickPlayButton(window.get());
    QTRY_COMPARE_WITH_TIMEOUT(player(window.get())->state(), QMediaPlayer::PausedState, AudioTimeoutMs);
    QVERIFY(AppFixture::showsGlyph(window.get(), PlayGlyph));
    QCOMPARE(fx.requests(QStringLiteral("/song/media/outer/url?")).size(), 1);
}

void TestPlayer::seekAndVolumeFollowDrags()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    startSong(fx, window.get(), LongSong);
    QMediaPlayer *media = player(window.get());
    // The seek target is a share of the duration, which is 0 until the back end has worked it out.
    QTRY_VERIFY_WITH_TIMEOUT(media->duration() > 100000, AudioTimeoutMs);

    // 29 % of the song's whole seconds, worked out here rather than by the function under test;
    // the single-precision fraction may land it a second early. Played from the start, the song
    // would not get there before the test gives up.
    const qint64 seconds = media->duration() / 1000;
    // With 262144 ms, 262 whole seconds * 29 / 100 gives 75, so 75000 ms are expected and
    // positions from 74000 up to 77000 are accepted. Multiplying before dividing matters, as 29 /
    // 100 alone would be 0 in integers.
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

void TestPlayer::grooveClickSeeks()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    startSong(fx, window.get(), LongSong);
    QMediaPlayer *media = player(window.get());
    QTRY_VERIFY_WITH_TIMEOUT(media->duration() > 100000, AudioTimeoutMs);
    auto *slider = AppFixture::widget<QSlider>(window.get(), "Slider");
    // Makes sure the handle is still near the left end, so that the click below meets the groove
    // and not the handle.
    QVERIFY(slider->value() < 10);

    // Three quarters along the groove, well away from the handle at the start.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
    QVERIFY2(slider->value() >= 70 && slider->value() <= 80, qPrintable(QString::number(slider->value())));
    // Worked out from the value the slider really took, since handle width and margins may put it
    // a little off 75. The upper bound leaves 3 s for the song playing on while the test polls.
    const qint64 target = seekTargetMs(media->duration(), slider->value());
    QTRY_VERIFY_WITH_TIMEOUT(media->position() >= target && media->position() < target + 3000, AudioTimeoutMs);

    // A press on the handle is the slider's own drag, which moves nothing until the handle does.
    const qint64 before = media->position();
    // The click on the groove has brought the handle to this very point, so the same coordinates
    // now hit the handle.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
    QVERIFY(media->position() >= before && media->position() < before + 3000);
}

void TestPlayer::listPlaysOn()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    listSongs(window.get(), {ShortSong, SecondShortSong});
    fx.server().clearRequests();
    AppFixture::doubleClickRow(listView(window.get()), listView(window.get())->model()->index(0, 0));
    AppFixture::awaitPlayStart(window.get());
    QCOMPARE(playingRows(window.get()), QVector<int>({0}));
    QVERIFY(listView(window.get())->model()->index(0, 0).data(Qt::AccessibleTextRole).toString().startsWith(QStringLiteral("正在播放，")));
    QVERIFY(!listView(window.get())->model()->index(1, 0).data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("正在播放")));

    // At the first song's end the second row's link is resolved as a double-click resolves it.
    QTRY_COMPARE_WITH_TIMEOUT(fx.requests(redirectTarget(SecondShortSong)).size(), 1, AudioTimeoutMs);
    const standin::RecordedRequest head = fx.requests(redirectTarget(SecondShortSong))[0];
    QCOMPARE(head.method, std::string("HEAD"));
    QCOMPARE(head.header("User-Agent"), std::string(UserAgent));
    QTRY_COMPARE_WITH_TIMEOUT(playingUrl(window.get()), QString::fromStdString(fx.server().audioUrl(SecondShortSong, false)),
                              AudioTimeoutMs);
    QCOMPARE(playingRows(window.get()), QVector<int>({1}));
    QTRY_VERIFY_WITH_TIMEOUT(player(window.get())->position() > 0, AudioTimeoutMs);
    const ItemData second = itemDataFromVariant(listView(window.get())->model()->index(1, 0).data(SongRole));
    QCOMPARE(labelText(window.get(), "currentPlayName"), second.name + QStringLiteral(" - ") + second.artists);

    // After the last row playback stops, showing the end.
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::showsGlyph(window.get(), PlayGlyph), AudioTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(player(window.get())->state(), QMediaPlayer::StoppedState, AudioTimeoutMs);
    QCOMPARE(labelText(window.get(), "label_current"), labelText(window.get(), "label_total"));
    QCOMPARE(fx.requests(redirectTarget(ShortSong)).size(), 1);
    QCOMPARE(fx.requests(redirectTarget(SecondShortSong)).size(), 1);
}

void TestPlayer::rowsThatCannotPlayAreSkipped_data()
{
    // fetched is the request that proves the failing row was really tried. For a bad link that is
    // the link's own target; for bad audio the link resolves well, so it is the audio's target,
    // and the message differs accordingly.
    QTest::addColumn<qint64>("failing");
    QTest::addColumn<QString>("fetched");
    QTest::addColumn<QString>("message");
    QTest::newRow("not-found page") << qint64(186022) << redirectTarget(186022) << "获取播放链接失败";
    QTest::newRow("redirect fails") << qint64(redirectFault(Fault::Http500)) << redirectTarget(redirectFault(Fault::Http500))
                                    << "获取播放链接失败";
    const qint64 noAudio = standin::faultId(standin::AudioFaultBase, Fault::Http500);
    QTest::newRow("no audio") << noAudio << audioTarget(noAudio) << "这首歌无法播放";
    const qint64 notAudio = standin::faultId(standin::AudioFaultBase, Fault::NotJson);
    QTest::newRow("a page for audio") << notAudio << audioTarget(notAudio) << "这首歌无法播放";
}

void TestPlayer::rowsThatCannotPlayAreSkipped()
{
    QFETCH(qint64, failing);
    QFETCH(QString, fetched);
    QFETCH(QString, message);
    AppFixture fx;
    auto window = fx.makeWindow();

    // As the last row, it ends playback with its message.
    listSongs(window.get(), {ShortSong, failing});
    AppFixture::doubleClickRow(listView(window.get()), listView(window.get())->model()->index(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!fx.requests(fetched).isEmpty(), AudioTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(labelText(window.get(), "label_errorTip"), message, AudioTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::showsGlyph(window.get(), PlayGlyph), AudioTimeoutMs);
    // The glyph changes as the failure is reported; the stop after the last row comes from the
    // event loop.
    QTRY_VERIFY_WITH_TIMEOUT(player(window.get())->state() != QMediaPlayer::PlayingState, AudioTimeoutMs);

    // In the middle, the row after it plays.
    listSongs(window.get(), {ShortSong, failing, SecondShortSong});
    fx.server().clearRequests();
    AppFixture::doubleClickRow(listView(window.get()), listView(window.get())->model()->index(0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(playingUrl(window.get()), QString::fromStdString(fx.server().audioUrl(SecondShortSong, false)),
                              AudioTimeoutMs);
    QVERIFY(!fx.requests(fetched).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(player(window.get())->position() > 0, AudioTimeoutMs);
    QCOMPARE(labelText(window.get(), "label_errorTip"), QStringLiteral(" "));
    QCOMPARE(playingRows(window.get()), QVector<int>({2}));
}

void TestPlayer::threeRowsThatCannotPlayStop()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const qint64 noAudio = standin::faultId(standin::AudioFaultBase, Fault::Http500);
    // Three failures of different kinds in a row, a missing link, a failing redirect and missing
    // audio, count together towards the limit. The good song behind them shows whether playback
    // stopped: it would be asked for if the list went on.
    listSongs(window.get(), {ShortSong, 186022, redirectFault(Fault::Http500), noAudio, SecondShortSong});
    fx.server().clearRequests();
    AppFixture::doubleClickRow(listView(window.get()), listView(window.get())->model()->index(0, 0));

    QTRY_VERIFY_WITH_TIMEOUT(!fx.requests(audioTarget(noAudio)).isEmpty(), AudioTimeoutMs);
    // The text is that of the third failure, since each failing row replaces the message of the
    // one before.
    QTRY_COMPARE_WITH_TIMEOUT(labelText(window.get(), "label_errorTip"), QStringLiteral("这首歌无法播放"), AudioTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::showsGlyph(window.get(), PlayGlyph), AudioTimeoutMs);
    QCOMPARE(fx.requests(redirectTarget(186022)).size(), 1);
    QCOMPARE(fx.requests(redirectTarget(redirectFault(Fault::Http500))).size(), 1);
    // Given time to move on, it does not: the row after the third stays unasked.
    QTest::qWait(1000);
    QVERIFY(fx.requests(redirectTarget(SecondShortSong)).isEmpty());
    QVERIFY(player(window.get())->state() != QMediaPlayer::PlayingState);
}

void TestPlayer::threeLinksThatCannotBeHadStop_data()
{
    QTest::addColumn<QVector<std::int64_t>>("failing");
    // Songs without media redirect to the not-found page; a file: link is no web address.
    QTest::newRow("links that lead to no audio") << QVector<std::int64_t>({186022, 186023, redirectFault(Fault::FileLocation)});
    QTest::newRow("link requests that fail") << QVector<std::int64_t>(
        {redirectFault(Fault::Http500), redirectFault(Fault::Unavailable), redirectFault(Fault::Reset)});
}

// Rows skipped because their link cannot be had count towards the three as rows whose audio
// cannot be played do.
void TestPlayer::threeLinksThatCannotBeHadStop()
{
    QFETCH(QVector<std::int64_t>, failing);
    AppFixture fx;
    auto window = fx.makeWindow();
    listSongs(window.get(), QVector<std::int64_t>({ShortSong}) + failing + QVector<std::int64_t>({SecondShortSong}));
    fx.server().clearRequests();
    AppFixture::doubleClickRow(listView(window.get()), listView(window.get())->model()->index(0, 0));

    // Once the song has ended, the step asks for the links of the rows after it, each in turn.
    QTRY_VERIFY_WITH_TIMEOUT(!fx.requests(redirectTarget(failing.last())).isEmpty(), AudioTimeoutMs);
    AppFixture::awaitPlayStart(window.get());
    for (const std::int64_t id : failing)
        QVERIFY2(!fx.requests(redirectTarget(id)).isEmpty(), qPrintable(QString::number(id)));
    QVERIFY(fx.requests(redirectTarget(SecondShortSong)).isEmpty());
    QCOMPARE(labelText(window.get(), "label_errorTip"), QStringLiteral("获取播放链接失败"));
    QVERIFY(AppFixture::showsGlyph(window.get(), PlayGlyph));
    QCOMPARE(player(window.get())->state(), QMediaPlayer::StoppedState);
    // What was heard last stays shown.
    QCOMPARE(playingUrl(window.get()), QString::fromStdString(fx.server().audioUrl(ShortSong, false)));
    QCOMPARE(playingRows(window.get()), QVector<int>({0}));
}

void TestPlayer::doubleClickOnRowWithoutAudio()
{
    // A song the user picked is not skipped when it cannot be played: playback stops with the
    // message instead of going on to the good song in row 1. In rowsThatCannotPlayAreSkipped() the
    // list itself had moved to the failing row.
    AppFixture fx;
    auto window = fx.makeWindow();
    const qint64 noAudio = standin::faultId(standin::AudioFaultBase, Fault::Http500);
    listSongs(window.get(), {noAudio, ShortSong});
    AppFixture::doubleClickRow(listView(window.get()), listView(window.get())->model()->index(0, 0));

    QTRY_COMPARE_WITH_TIMEOUT(labelText(window.get(), "label_errorTip"), QStringLiteral("这首歌无法播放"), AudioTimeoutMs);
    QVERIFY(AppFixture::showsGlyph(window.get(), PlayGlyph));
    // Nothing signals that no next song will come, so the test leaves a second in which a move to
    // row 1 would show up in the request record.
    QTest::qWait(1000);
    QVERIFY(player(window.get())->state() != QMediaPlayer::PlayingState);
    QVERIFY(fx.requests(redirectTarget(ShortSong)).isEmpty());
}

void TestPlayer::songBrokenOffGoesOn()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    // The connection is reset after 6000 bytes, a second and a half into the song.
    const qint64 brokenOff = standin::faultId(standin::AudioFaultBase, Fault::Reset, 6000);
    listSongs(window.get(), {brokenOff, ShortSong});
    AppFixture::doubleClickRow(listView(window.get()), listView(window.get())->model()->index(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(player(window.get())->position() > 0, AudioTimeoutMs);

    // Since the song had begun to sound, its breaking off is treated like its end and the next row
    // plays. Compare doubleClickOnRowWithoutAudio(), where nothing was heard and the list stays
    // put.
    QTRY_COMPARE_WITH_TIMEOUT(playingUrl(window.get()), QString::fromStdString(fx.server().audioUrl(ShortSong, false)),
                              AudioTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(player(window.get())->position() > 0, AudioTimeoutMs);
    QCOMPARE(playingRows(window.get()), QVector<int>({1}));
}

void TestPlayer::newListKeepsSongPlaying_data()
{
    QTest::addColumn<QVector<std::int64_t>>("newList");
    QTest::addColumn<qint64>("next");
    // The row of the new list that must carry the playing mark; -1 stands for none.
    QTest::addColumn<int>("markedRow");
    QTest::newRow("the song is not in it: its first row") << QVector<std::int64_t>({SecondShortSong, ThirdShortSong})
                                                        << qint64(SecondShortSong) << -1;
    QTest::newRow("the song is in it: the row after it") << QVector<std::int64_t>({SecondShortSong, ShortSong, ThirdShortSong})
                                                       << qint64(ThirdShortSong) << 1;
}

void TestPlayer::newListKeepsSongPlaying()
{
    QFETCH(QVector<std::int64_t>, newList);
    QFETCH(qint64, next);
    QFETCH(int, markedRow);
    AppFixture fx;
    auto window = fx.makeWindow();
    // Records an end of the clip that comes too early. The new list has to arrive within the
    // clip's 2.56 s, and the check after the listing confirms that the test really looked at a
    // song in progress.
    QSignalSpy statuses(player(window.get()), &QMediaPlayer::mediaStatusChanged);
    listSongs(window.get(), {ShortSong, ThirdShortSong});
    AppFixture::doubleClickRow(listView(window.get()), listView(window.get())->model()->index(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(player(window.get())->position() > 0, AudioTimeoutMs);

    listSongs(window.get(), newList);
    QVERIFY(!statuses.contains({QVariant::fromValue(QMediaPlayer::EndOfMedia)}));
    QCOMPARE(player(window.get())->state(), QMediaPlayer::PlayingState);
    QCOMPARE(playingUrl(window.get()), QString::fromStdString(fx.server().audioUrl(ShortSong, false)));
    QCOMPARE(playingRows(window.get()), markedRow < 0 ? QVector<int>() : QVector<int>({markedRow}));

    // The successor is found by the song, not by its old row number. The clip played from row 0,
    // so counting on would give row 1: the third song in the first case, where row 0 is expected,
    // and the clip itself in the second, where row 2 is.
    QTRY_COMPARE_WITH_TIMEOUT(playingUrl(window.get()), QString::fromStdString(fx.server().audioUrl(next, false)),
                              AudioTimeoutMs);
}

void TestPlayer::savedSongPlaysFromItsFile()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    // Saved under a name of its own: the song is found by the id in its tag.
    QVERIFY(QDir().mkpath(fx.workDir() + QStringLiteral("/Miusc")));
    const QString file = saveSong(fx, SecondShortSong, QStringLiteral("kept.mp3"));
    QVERIFY(!file.isEmpty());
    // Another song's file, and a file that is no song at all, are passed over.
    QVERIFY(!saveSong(fx, ThirdShortSong, QStringLiteral("other.mp3")).isEmpty());
    QFile broken(fx.workDir() + QStringLiteral("/Miusc/broken.mp3"));
    QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("no tag here") > 0);
    broken.close();

    listSongs(window.get(), {ShortSong, SecondShortSong});
    fx.server().clearRequests();
    AppFixture::doubleClickRow(listView(window.get()), listView(window.get())->model()->index(0, 0));
    AppFixture::awaitPlayStart(window.get());
    QCOMPARE(fx.requests(redirectTarget(ShortSong)).size(), 1);

    // The next row is saved: it plays from its file, and nothing of it is asked of the service.
    QTRY_COMPARE_WITH_TIMEOUT(playingUrl(window.get()), QUrl::fromLocalFile(file).toString(), AudioTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(player(window.get())->position() > 0, AudioTimeoutMs);
    QCOMPARE(playingRows(window.get()), QVector<int>({1}));
    QVERIFY(fx.requests(redirectTarget(SecondShortSong)).isEmpty());
    QVERIFY(fx.requests(audioTarget(SecondShortSong)).isEmpty());

    // A double-click on it plays the file as well.
    fx.server().clearRequests();
    AppFixture::doubleClickRow(listView(window.get()), listView(window.get())->model()->index(1, 0));
    QCOMPARE(playingUrl(window.get()), QUrl::fromLocalFile(file).toString());
    QVERIFY(fx.requests().isEmpty());
}

void TestPlayer::playingRowKeptInView()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    // More rows than the view can show at once, so that scrolling to the bottom takes row 1 out of
    // sight. They are short clips because the list must move on to row 1 within the test.
    QVector<std::int64_t> songs;
    for (int n = 1; n <= 25; ++n)
        songs << standin::ShortSongBase + n;
    listSongs(window.get(), songs);
    QListView *view = listView(window.get());
    AppFixture::doubleClickRow(view, view->model()->index(0, 0));
    // The user looks further down the list meanwhile.
    view->scrollToBottom();
    const QModelIndex second = view->model()->index(1, 0);
    // No part of row 1 may be visible before the list moves on; otherwise the last check would
    // hold without any scrolling. That one asks for the whole row inside the viewport.
    QVERIFY(!view->viewport()->rect().intersects(view->visualRect(second)));

    QTRY_COMPARE_WITH_TIMEOUT(playingRows(window.get()), QVector<int>({1}), AudioTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(view->viewport()->rect().contains(view->visualRect(second)), AudioTimeoutMs);
}

void TestPlayer::nowPlayingShownWhole()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    auto *label = AppFixture::widget<QLabel>(window.get(), "currentPlayName");
    QVERIFY(label->height() >= label->fontMetrics().height());

    // Accented capitals: the ink of the whole line lies inside the label, with room above.
    AppFixture::doubleClickSong(window.get(), 186029);
    const QString accented = QStringLiteral("Über den Dächern - Jürgen Weiß");
    QCOMPARE(label->text(), accented);
    const QImage shot = label->grab().toImage();
    const QRgb ground = shot.pixel(shot.width() - 1, 0);
    int firstInk = -1;
    int lastInk = -1;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.pixel(x, y) != ground) {
                if (firstInk < 0)
                    firstInk = y;
                lastInk = y;
                break;
            }
        }
    }
    QVERIFY2(firstInk > 0 && lastInk < shot.height() - 1,
             qPrintable(QStringLiteral("ink on rows %1..%2 of %3").arg(firstInk).arg(lastInk).arg(shot.height())));

    // A title longer than the label ends in "…" at its width; the tool tip has it whole.
    AppFixture::doubleClickSong(window.get(), 186009);
    const ItemData song = AppFixture::listedSong(window.get());
    const QString whole = song.name + QStringLiteral(" - Verbose Ensemble");
    QVERIFY(label->fontMetrics().horizontalAdvance(whole) > label->contentsRect().width());
    QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
    QVERIFY(whole.startsWith(label->text().chopped(1)));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
    QCOMPARE(label->toolTip(), whole);
    QCOMPARE(AppFixture::shownToolTip(label), whole);
}

void TestPlayer::playerMadeAfterFirstFrame()
{
    AppFixture fx;
    // Made directly and not by makeWindow(), because the test has to see the window before it is
    // shown. It is declared after the fixture and so destroyed before it.
    MainWindow window;
    // The media back end is the largest part of the start-up; the first frame does not wait for it.
    QVERIFY(!window.findChild<QMediaPlayer *>());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.findChild<QMediaPlayer *>());
    // Exactly one, as player() takes the first it finds and the other tests rely on that being the
    // one that plays.
    QCOMPARE(window.findChildren<QMediaPlayer *>().size(), 1);
}

// Supplies main() with a QApplication and runs the slots in the order of their declaration. The
// moc output is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
