// SPDX-License-Identifier: MIT
// Keyword searches and playlist links through the window against the stand-in:
// routing, list fill, counts, faults, nested waits, superseded and replaced requests.
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTimer>

namespace {
// Reads through the view's own model, the proxy that spyOnFills watches, so the records come in
// the order and number the list shows. The model is asked for afresh on each call; an empty list
// gives no records.
QList<ItemData> shownRecords(MainWindow *window)
{
    const QAbstractItemModel *model = AppFixture::widget<QListView>(window, "listView")->model();
    QList<ItemData> records;
    for (int row = 0; row < model->rowCount(); ++row)
        records << itemDataFromVariant(model->index(row, 0).data(SongRole));
    return records;
}

// Order and duplicates are kept, so comparing two id lists also checks the row order and that no
// row was merged: the mistyped answer below gives "0" four times among nine ids.
QStringList idsOf(const QList<ItemData> &records)
{
    QStringList ids;
    for (const ItemData &record : records)
        ids << record.id;
    return ids;
}

// The first page of what the stand-in finds for keyword.
QStringList firstPageIds(standin::StandInServer &server, const QString &keyword)
{
    QStringList ids;
    for (const standin::SongRecord &song : server.search(keyword.toStdString())) {
        // Matches the limit=30 that the search request carries. The check comes before the append,
        // so the list stops at 30 ids and a shorter result is taken whole.
        if (ids.size() == 30)
            break;
        ids << QString::number(song.id);
    }
    return ids;
}

// The order of the names is the order of the expected texts in fillsRowsInReplyOrder: all sources,
// then red, blue and yellow.
QStringList countTexts(MainWindow *window)
{
    QStringList texts;
    for (const char *name : {"allBtn", "redBtn", "blueBtn", "yellowBtn"})
        texts << AppFixture::widget<QPushButton>(window, name)->text();
    return texts;
}

// A menu is a window of its own, so it is looked for among the top-level widgets by object name.
// The first match is taken, which needs just one main window alive. Without a match the list is
// empty, which the caller's check for three actions reports.
QList<QAction *> rowMenuActions()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("rowMenu"))
            return widget->actions();
    }
    return {};
}
QStringList trackIds(standin::StandInServer &server, std::int64_t playlistId)
{
    standin::PlaylistRecord playlist;
    QStringList ids;
    if (server.findPlaylist(playlistId, &playlist)) {
        for (std::int64_t id : playlist.trackIds)
            ids << QString::number(id);
    }
    return ids;
}

// Returns the whole button text, so callers compare the source's name along with the number, as in
// "网易云 15".
QString neteaseCount(MainWindow *window)
{
    return AppFixture::widget<QPushButton>(window, "redBtn")->text();
}

// One signal per published list.
std::unique_ptr<QSignalSpy> spyOnFills(MainWindow *window)
{
    // The signal tells of a new source model under the proxy, so an empty list that is published
    // counts like a full one. A spy counts from its creation on: a test that fills the list
    // beforehand makes the spy after that fill to keep it out of the count.
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(AppFixture::widget<QListView>(window, "listView")->model());
    return std::make_unique<QSignalSpy>(proxy, &QAbstractProxyModel::sourceModelChanged);
}

// The shortest text the search line takes for a playlist link.
QString linkFor(const QString &playlistId)
{
    // An empty id is allowed and gives "playlist?id=", which the "empty id" row below loads.
    return "playlist?id=" + playlistId;
}
} // namespace

// Each test builds its own fixture and window, so no rows, counts or logged requests pass from one
// data row to the next. The fixture is declared before the window and therefore outlives it.
class TestSearchWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: the one ending in _data fills the table, then its partner
    // runs once for each row. Renaming one of a pair without the other leaves the test with no
    // data.
    void fillsRowsInReplyOrder_data();
    void fillsRowsInReplyOrder();
    void recordTexts_data();
    void recordTexts();
    void mistypedMembersGiveDefaults();
    void routesAndEnablesMenu_data();
    void routesAndEnablesMenu();
    void lastRequestIsShown_data();
    void lastRequestIsShown();
    void playlistFillsTracks();
    void sourceDotSaysItsSource();
    void playlistFaultyAnswers_data();
    void playlistFaultyAnswers();
    void secondLoadReplacesThePendingOne();
    void tenThousandTracksInOneGo();
};

void TestSearchWindow::fillsRowsInReplyOrder_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("answerOf"); // the keyword whose catalogue page the reply holds; null: none
    QTest::addColumn<bool>("byClick");

    // An empty keyword is a real search here that finds the whole catalogue, of which the first 30
    // songs are expected. It is typed as "" and not as QString(), because the test reads a null
    // string as "no rows".
    QTest::newRow("whole catalogue, Return") << "" << "" << false;
    QTest::newRow("whole catalogue, button") << "" << "" << true;
    QTest::newRow("CJK keyword") << "你好" << "你好" << false;
    QTest::newRow("hostile names") << "hostile" << "hostile" << true;
    QTest::newRow("nothing found") << "xyzzy nothing" << QString() << false;
    QTest::newRow("status 500") << "fault-500" << QString() << false;
    QTest::newRow("HTML instead of JSON") << "fault-notjson" << QString() << false;
    QTest::newRow("empty body") << "fault-empty" << QString() << false;
    QTest::newRow("reset mid-body") << "fault-reset-100" << QString() << false;
    QTest::newRow("stalled past the time-out") << "fault-stall-100" << QString() << false;
    // In this row and the next two the answer is sound and only its delivery differs, so the rows
    // expected are those of the empty keyword: the page must come out whole however it arrives.
    QTest::newRow("chunked") << "fault-chunked" << "" << false;
    QTest::newRow("in small pieces") << "fault-drip-2048" << "" << false;
    QTest::newRow("no length, ended by close") << "fault-unannounced" << "" << false;
}

void TestSearchWindow::fillsRowsInReplyOrder()
{
    QFETCH(QString, keyword);
    QFETCH(QString, answerOf);
    QFETCH(bool, byClick);
    AppFixture fx;
    auto window = fx.makeWindow();
    // Ten rows are put in the list first. A search that fails or finds nothing must then clear
    // them; starting from an empty list, stale rows would go unnoticed.
    AppFixture::search(window.get(), "hostile");
    QCOMPARE(shownRecords(window.get()).size(), 10);

    if (byClick) {
        // The button's way does without AppFixture::search: the text is set, the button clicked
        // and the wait made here, so that the checks below can be the same for both ways.
        AppFixture::widget<QLineEdit>(window.get(), "lineEdit")->setText(keyword);
        QTest::mouseClick(AppFixture::widget<QPushButton>(window.get(), "setRedBtn"), Qt::LeftButton);
        AppFixture::awaitSearch(window.get());
    } else {
        AppFixture::search(window.get(), keyword);
    }

    // Tests for null, not for empty: the rows with "" expect the first catalogue page, and
    // isEmpty() would turn them into rows that expect nothing.
    const QStringList expected = answerOf.isNull() ? QStringList() : firstPageIds(fx.server(), answerOf);
    const QList<ItemData> shown = shownRecords(window.get());
    QCOMPARE(idsOf(shown), expected);
    // Only the second text follows the result. The total stays at 0 even while rows are shown, and
    // the two blanks in the third text belong to it.
    QCOMPARE(countTexts(window.get()),
             QStringList({"所有来源 0", QString("网易云 %1").arg(expected.size()), "酷狗  0", "QQ音乐 0"}));
    const QString host = QString::fromStdString(fx.server().serviceHost());
    const QAbstractItemModel *model = AppFixture::widget<QListView>(window.get(), "listView")->model();
    // Both addresses are made of the service host and the song's id: the media one over http with
    // ".mp3" at the end, the page one over https. Every row starts with source 0 and no progress.
    for (int row = 0; row < shown.size(); ++row) {
        QCOMPARE(shown[row].mediaUrl, "http://" + host + "/song/media/outer/url?id=" + shown[row].id + ".mp3");
        QCOMPARE(shown[row].pageUrl, "https://" + host + "/#/song?id=" + shown[row].id);
        QCOMPARE(model->index(row, 0).data(SourceRole), QVariant(0));
        QCOMPARE(model->index(row, 0).data(ProgressRole), QVariant(ProgressNone));
    }
}

void TestSearchWindow::recordTexts_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("artists");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("tip");
    QTest::newRow("three artists") << "song-186008" << "晚风" << "王一鸣李想赵小雪" << "夏日限定" << "04:28"
                                   << "<qt>晚风<br>歌手：王一鸣 / 李想 / 赵小雪<br>专辑：夏日限定<br>时长：04:28</qt>";
    // With no artist the tool tip leaves out the whole artist line instead of showing an empty
    // one.
    QTest::newRow("no artist") << "song-186037" << "Untitled" << "" << "No Artist" << "02:00"
                               << "<qt>Untitled<br>专辑：No Artist<br>时长：02:00</qt>";
    // This row and the next lie on either side of the change of format: 3599 seconds read "59:59",
    // while 3600 read "1:00:00", with an hour that is not padded.
    QTest::newRow("just short of an hour") << "song-186020" << "Fifty-Nine Fifty-Nine" << "Edge Case"
                                           << "Boundaries" << "59:59"
                                           << "<qt>Fifty-Nine Fifty-Nine<br>歌手：Edge Case<br>专辑：Boundaries<br>时长：59:59</qt>";
    QTest::newRow("an hour") << "song-186021" << "One Hour Exactly" << "Edge Case" << "Boundaries" << "1:00:00"
                             << "<qt>One Hour Exactly<br>歌手：Edge Case<br>专辑：Boundaries<br>时长：1:00:00</qt>";
}

void TestSearchWindow::recordTexts()
{
    QFETCH(QString, keyword);
    QFETCH(QString, name);
    QFETCH(QString, artists);
    QFETCH(QString, album);
    QFETCH(QString, duration);
    QFETCH(QString, tip);
    AppFixture fx;
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), keyword);
    const QList<ItemData> shown = shownRecords(window.get());
    // QCOMPARE leaves the test when it fails, so the reads of shown[0] below are reached only with
    // a record there.
    QCOMPARE(shown.size(), 1);
    // The record's artists text is the one file names are made of; the row shows the names apart.
    QCOMPARE(QStringList({shown[0].name, shown[0].artists, shown[0].album, shown[0].duration}),
             QStringList({name, artists, album, duration}));
    const QAbstractItemModel *model = AppFixture::widget<QListView>(window.get(), "listView")->model();
    QCOMPARE(model->index(0, 0).data(Qt::ToolTipRole).toString(), tip);
}

void TestSearchWindow::mistypedMembersGiveDefaults()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), "fault-mistyped");
    const QList<ItemData> shown = shownRecords(window.get());
    // A bad member does not cost the row: nine rows remain, some with the id "0". 4294967296 is 2
    // to the power of 32 and would become 0 in 32 bits, so it shows that ids are kept wider, here
    // and in the addresses below. This check also proves that the indexes up to 8 exist.
    QCOMPARE(idsOf(shown), QStringList({"0", "0", "4294967296", "-7", "0", "186003", "186004", "0", "186005"}));
    QVERIFY(shown[0].mediaUrl.endsWith("/song/media/outer/url?id=0.mp3"));
    QVERIFY(shown[2].mediaUrl.endsWith("/song/media/outer/url?id=4294967296.mp3"));
    QVERIFY(shown[2].pageUrl.endsWith("/#/song?id=4294967296"));
    QCOMPARE(shown[6].artists, "Real");
    // A row can lack its duration and still be listed, here the one with id -7, while the last
    // row's 125 seconds read "02:05" as usual.
    QCOMPARE(shown[3].duration, "");
    QCOMPARE(shown[8].duration, "02:05");
    QCOMPARE(neteaseCount(window.get()), "网易云 9");
}

void TestSearchWindow::routesAndEnablesMenu_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("target");
    QTest::newRow("keyword that finds nothing")
        << "xyzzy" << "/api/search/get/web?csrf_token=hlpretag=&hlposttag=&s=xyzzy&type=1&offset=0&total=true&limit=30";
    // The text ends in "ID", yet it goes out as a search with its capitals kept.
    QTest::newRow("capital ID is a keyword")
        << "VIDEO" << "/api/search/get/web?csrf_token=hlpretag=&hlposttag=&s=VIDEO&type=1&offset=0&total=true&limit=30";
    QTest::newRow("playlist link")
        << "http://127.0.0.1:18080/#/playlist?id=24381616" << "/api/playlist/detail?id=24381616&updateTime=-1";
}

void TestSearchWindow::routesAndEnablesMenu()
{
    QFETCH(QString, text);
    QFETCH(QString, target);
    AppFixture fx;
    auto window = fx.makeWindow();
    // The actions are fetched once, before the search, and the same objects are looked at again
    // afterwards. They start disabled and are enabled by any of the three texts, even by the
    // keyword that finds nothing.
    const QList<QAction *> actions = rowMenuActions();
    QCOMPARE(actions.size(), 3);
    for (QAction *action : actions)
        QVERIFY(!action->isEnabled());

    AppFixture::search(window.get(), text);
    for (QAction *action : actions)
        QVERIFY(action->isEnabled());
    QVERIFY(AppFixture::widget<QPushButton>(window.get(), "pushButton")->isEnabled());
    // A playlist request may reach the log after AppFixture::search has returned, hence the wait.
    // The size must be exactly 1, so a second request within "/api/" makes the test fail.
    QTRY_COMPARE_WITH_TIMEOUT(fx.requests("/api/").size(), 1, 5000);
    // Text set by the program is no user edit, so no suggestion request went out.
    QCOMPARE(QString::fromStdString(fx.requests("/api/").first().target), target);
}

void TestSearchWindow::lastRequestIsShown_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("during"); // searched once the first request reached the stand-in; "type:" types
    QTest::addColumn<QString>("wire");   // the first request's target
    QTest::addColumn<QString>("shows");  // "search:KEYWORD" or "playlist:ID"
    // The keyword put in for %1 must already be percent-encoded, as in the rows below that pass
    // "%2F" or "%20"; the finished text is compared with the request as sent.
    const QString search = "/api/search/get/web?csrf_token=hlpretag=&hlposttag=&s=%1&type=1&offset=0&total=true&limit=30";
    const QString link = "http://127.0.0.1:18080/#/playlist?id=%1";
    const QString detail = "/api/playlist/detail?id=%1&updateTime=-1";
    // 61050300: a playlist answered after 300 ms, well inside a search's 1.5 s wait.
    const QString slowList = QStringLiteral("61050300");

    // All four words contain "id", as in "midnight", and must still be sent as keywords.
    for (const char *word : {"midnight", "David", "video", "kids"})
        QTest::newRow(word) << word << "" << search.arg(word) << QStringLiteral("search:") + word;
    // Having "?id=" with a number is not enough to make a link: without "playlist" before it the
    // text is searched for, with its slashes, hash and question mark encoded.
    QTest::newRow("link of no playlist page")
        << "h.test/#/p?id=24381616" << "" << search.arg("h.test%2F%23%2Fp%3Fid%3D24381616")
        << "search:h.test/#/p?id=24381616";
    // "id" deep into a keyword once made it a playlist link.
    const QString longKeyword = QStringLiteral("harbour lights ensemble tidewater david");
    QTest::newRow("long keyword") << longKeyword << "" << search.arg(QString(longKeyword).replace(' ', "%20"))
                                  << "search:" + longKeyword;
    QTest::newRow("playlist link") << link.arg("24381616") << "" << detail.arg("24381616") << "playlist:24381616";
    QTest::newRow("playlist link without scheme and host")
        << "playlist?id=31415926" << "" << detail.arg("31415926") << "playlist:31415926";
    // The "userid=9" that follows must neither replace the playlist's id nor become part of it.
    QTest::newRow("playlist link without scheme, userid after")
        << "127.0.0.1:18080/#/playlist?id=24381616&userid=9" << "" << detail.arg("24381616") << "playlist:24381616";
    QTest::newRow("superseded search") << "fault-delay-1500" << "hostile" << search.arg("fault-delay-1500")
                                       << "search:hostile";
    // The list's answer comes after 300 ms, while the search that replaced it still waits for 1.5
    // s, so it arrives first and must not be shown. "search:" with nothing after it stands for the
    // empty keyword, whose first page the delayed search returns.
    QTest::newRow("superseded playlist") << link.arg(slowList) << "fault-delay-1500" << detail.arg(slowList)
                                         << "search:";
    // Typing only asks for suggestions. It must not count as a newer request, so the pending
    // playlist is still shown.
    QTest::newRow("playlist during typing") << link.arg(slowList) << "type:ab" << detail.arg(slowList)
                                            << "playlist:" + slowList;
}

void TestSearchWindow::lastRequestIsShown()
{
    QFETCH(QString, first);
    QFETCH(QString, during);
    QFETCH(QString, wire);
    QFETCH(QString, shows);
    AppFixture fx;
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), "hostile");
    QCOMPARE(shownRecords(window.get()).size(), 10);
    // The log must start empty: the timer takes any "/api/" request as a sign that the first one
    // has arrived, and the check of the target reads the log's first entry.
    fx.server().clearRequests();
    const auto fills = spyOnFills(window.get());
    auto *line = AppFixture::widget<QLineEdit>(window.get(), "lineEdit");

    QTimer trigger;
    trigger.setInterval(5);
    // Runs inside the first search's wait, or while the first load is pending.
    connect(&trigger, &QTimer::timeout, [&] {
        if (fx.requests("/api/").isEmpty())
            return;
        // Stopped before the second search, since that search waits in an event loop of its own,
        // where a running timer would fire again and start the same search once more.
        trigger.stop();
        if (during.startsWith("type:")) {
            line->setFocus();
            QTest::keyClicks(line, during.mid(5));
        } else {
            AppFixture::search(window.get(), during);
        }
    });
    if (!during.isEmpty())
        trigger.start();
    AppFixture::search(window.get(), first);
    // Both conditions are needed: a list was published, and the second request was really made.
    // Rows without a second request never start the timer, so for them the first condition
    // decides.
    QTRY_VERIFY_WITH_TIMEOUT(fills->count() > 0 && !trigger.isActive(), 10000);

    QCOMPARE(QString::fromStdString(fx.requests("/api/").first().target), wire);
    // Takes everything after the first colon, which gives "hostile" for "search:hostile" and an
    // empty keyword for "search:".
    const QString source = shows.section(':', 1);
    const QStringList expected = shows.startsWith("search:") ? firstPageIds(fx.server(), source)
                                                             : trackIds(fx.server(), source.toLongLong());
    // A superseded answer arrived too, inside the newer search's wait, and was dropped.
    QCOMPARE(fills->count(), 1);
    QCOMPARE(idsOf(shownRecords(window.get())), expected);
    QCOMPARE(neteaseCount(window.get()), QString("网易云 %1").arg(expected.size()));
}

void TestSearchWindow::playlistFillsTracks()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    // Fills 30 rows first, so that the change to the playlist's 15 shows in the list and on the
    // button.
    AppFixture::search(window.get(), "");
    QCOMPARE(neteaseCount(window.get()), "网易云 30");

    AppFixture::search(window.get(), QString::fromStdString(fx.server().playlistLink(24381616)));
    QTRY_COMPARE_WITH_TIMEOUT(idsOf(shownRecords(window.get())), trackIds(fx.server(), 24381616), 5000);
    QCOMPARE(idsOf(shownRecords(window.get())).size(), 15);
    QCOMPARE(neteaseCount(window.get()), "网易云 15");

    const QList<ItemData> shown = shownRecords(window.get());
    // A playlist's artists text has a blank after each name, the last one included, whereas the
    // search in recordTexts joins the names with nothing between them. The tool tip parts them
    // with " / " in both cases.
    QCOMPARE(QStringList({shown[0].name, shown[0].artists, shown[0].album, shown[0].duration}),
             QStringList({"你好世界", "林晓雨 ", "晨光", "04:05"}));
    QCOMPARE(QStringList({shown[1].name, shown[1].artists, shown[1].album, shown[1].duration}),
             QStringList({"夜空里的灯", "陈默 苏小北 ", "城市边缘", "04:12"}));
    const QAbstractItemModel *model = AppFixture::widget<QListView>(window.get(), "listView")->model();
    QCOMPARE(model->index(1, 0).data(Qt::ToolTipRole).toString(),
             QStringLiteral("<qt>夜空里的灯<br>歌手：陈默 / 苏小北<br>专辑：城市边缘<br>时长：04:12</qt>"));
    const QString host = QString::fromStdString(fx.server().serviceHost());
    QCOMPARE(shown[0].mediaUrl, "http://" + host + "/song/media/outer/url?id=186001.mp3");
    QCOMPARE(shown[0].pageUrl, "https://" + host + "/#/song?id=186001");
}

void TestSearchWindow::sourceDotSaysItsSource()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), "hostile");
    auto *view = AppFixture::widget<QListView>(window.get(), "listView");
    const QModelIndex second = view->model()->index(1, 0);
    // The row has no valid rectangle until the view has laid it out, and the points below are
    // worked out from that rectangle.
    QTRY_VERIFY_WITH_TIMEOUT(view->visualRect(second).isValid(), 5000);
    const QRect row = view->visualRect(second);
    // The dot is found by a fixed x in the viewport and by 15 pixels below the row's top. If the
    // row's layout or the list's width changes, these numbers must follow.
    const QPoint dot(718, row.top() + 15);
    QCOMPARE(AppFixture::shownToolTip(view->viewport(), dot), QStringLiteral("来源：网易云"));
    // The rest of the row tells of its song.
    QCOMPARE(AppFixture::shownToolTip(view->viewport(), QPoint(row.left() + 100, row.top() + 15)),
             second.data(Qt::ToolTipRole).toString());
}

// The column rows holds what the list must have afterwards. Answers that cannot be used give 0;
// those with single bad members or bytes keep their songs, such as the 9 rows that
// mistypedMembersGiveDefaults also finds by search.
void TestSearchWindow::playlistFaultyAnswers_data()
{
    QTest::addColumn<QString>("playlistId");
    QTest::addColumn<int>("rows");
    QTest::newRow("unknown id") << "99" << 0;
    QTest::newRow("empty id") << "" << 0;
    QTest::newRow("status 500") << "61010000" << 0;
    QTest::newRow("HTML instead of JSON") << "61020000" << 0;
    QTest::newRow("empty body") << "61030000" << 0;
    QTest::newRow("result is a string") << "61040001" << 0;
    QTest::newRow("tracks is an object") << "61040002" << 0;
    QTest::newRow("reset mid-body") << "61070100" << 0;
    QTest::newRow("stalled past the time-out") << "61060100" << 0;
    QTest::newRow("mistyped members") << "61040000" << 9;
    QTest::newRow("invalid UTF-8 replaced") << "61120000" << 12;
    QTest::newRow("chunked") << "61080000" << 12;
}

void TestSearchWindow::playlistFaultyAnswers()
{
    QFETCH(QString, playlistId);
    QFETCH(int, rows);
    AppFixture fx;
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), "hostile");
    QCOMPARE(idsOf(shownRecords(window.get())).size(), 10);
    // Made after the ten rows are in, so the one fill awaited below is the playlist's. A failed
    // load must publish its empty list as well, or the wait runs out with the old rows still
    // showing.
    const auto fills = spyOnFills(window.get());

    AppFixture::search(window.get(), linkFor(playlistId));
    QTRY_COMPARE_WITH_TIMEOUT(fills->count(), 1, 10000);
    QCOMPARE(idsOf(shownRecords(window.get())).size(), rows);
    QCOMPARE(neteaseCount(window.get()), QString("网易云 %1").arg(rows));
}

void TestSearchWindow::secondLoadReplacesThePendingOne()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const auto fills = spyOnFills(window.get());
    // The first playlist answers at once, the second after 1.5 s: had the first not been dropped,
    // it would have filled first.
    AppFixture::search(window.get(), QString::fromStdString(fx.server().playlistLink(31415926)));
    AppFixture::search(window.get(), linkFor("61051500"));
    // The wait ends with the first fill, so the rows read next belong to whichever load got there
    // first.
    QTRY_COMPARE_WITH_TIMEOUT(fills->count(), 1, 10000);
    QCOMPARE(idsOf(shownRecords(window.get())).size(), 12);
    QCOMPARE(neteaseCount(window.get()), "网易云 12");
}

void TestSearchWindow::tenThousandTracksInOneGo()
{
    // The stand-in takes over two seconds to compose this answer in the sanitizer build.
    AppFixture fx(15000);
    auto window = fx.makeWindow();
    const auto fills = spyOnFills(window.get());
    AppFixture::search(window.get(), linkFor(QString::number(standin::BigPlaylistBase + 10000)));
    QTRY_COMPARE_WITH_TIMEOUT(fills->count(), 1, 60000);
    // The rows after the first slice come in later ones.
    AppFixture::awaitSearch(window.get());
    // The later slices add rows to the list already published and do not set a new one, so the
    // count stays at 1.
    QCOMPARE(fills->count(), 1);
    QCOMPARE(idsOf(shownRecords(window.get())), trackIds(fx.server(), standin::BigPlaylistBase + 10000));
    // Checked apart from the ids: trackIds gives an empty list for an unknown playlist, and two
    // empty lists would compare equal.
    QCOMPARE(idsOf(shownRecords(window.get())).size(), 10000);
    QCOMPARE(neteaseCount(window.get()), "网易云 10000");
}

QTEST_MAIN(TestSearchWindow)
#include "tst_searchwindow.moc"
