// SPDX-License-Identifier: MIT
// Playlist links through the window against the stand-in: tracks, faults, replaced and dropped loads.
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>

namespace {
// Read through the view's own model, so rows come in the order and with the filtering the user
// sees, not those of the list behind it.
QList<ItemData> shownRecords(MainWindow *window)
{
    const QAbstractItemModel *model = AppFixture::widget<QListView>(window, "listView")->model();
    QList<ItemData> records;
    for (int row = 0; row < model->rowCount(); ++row)
        records << itemDataFromVariant(model->index(row, 0).data(SongRole));
    return records;
}

QStringList shownIds(MainWindow *window)
{
    QStringList ids;
    for (const ItemData &record : shownRecords(window))
        ids << record.id;
    return ids;
}

// Track ids in the playlist's own order. An id the server does not know gives an empty list, which
// would equal an empty window, so callers also compare a fixed size.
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

QString neteaseCount(MainWindow *window)
{
    return AppFixture::widget<QPushButton>(window, "redBtn")->text();
}

// One signal per published list.
std::unique_ptr<QSignalSpy> spyOnFills(MainWindow *window)
{
    // A fill swaps the proxy's source model, and that is the signal counted. The spy counts from
    // its creation on, so make it after any search whose fill should not count.
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(AppFixture::widget<QListView>(window, "listView")->model());
    return std::make_unique<QSignalSpy>(proxy, &QAbstractProxyModel::sourceModelChanged);
}

// A text whose first "&" from position 30 on lies before the id, so the whole rest is the id.
QString linkFor(const QString &playlistId)
{
    // For "99" the "&" sits at index 30 and the id starts at index 34. An empty id leaves a text
    // ending in "&id=".
    return QString(30, 'x') + "&id=" + playlistId;
}
} // namespace

// Each test builds its own fixture and window, so no shown list or pending load carries over from
// one to the next.
class TestPlaylistWindow : public QObject
{
    Q_OBJECT

private slots:
    void fillsTracks();
    void faultyAnswers_data();
    void faultyAnswers();
    void secondLoadReplacesThePendingOne();
    void editWhilePendingDropsTheLoad();
    void tenThousandTracksInOneGo();
};

void TestPlaylistWindow::fillsTracks()
{
    // Declared before the window and so destroyed after it: the server is still there while the
    // window goes.
    AppFixture fx;
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), "");
    // The starting count differs from the 15 expected later, so a button left unchanged by the
    // load would be noticed.
    QCOMPARE(neteaseCount(window.get()), "网易云 30");

    AppFixture::search(window.get(), QString::fromStdString(fx.server().playlistLink(24381616)));
    // The playlist answer may arrive after search() has returned, hence the polling. The order of
    // the tracks is compared too.
    QTRY_COMPARE_WITH_TIMEOUT(shownIds(window.get()), trackIds(fx.server(), 24381616), 5000);
    QCOMPARE(shownIds(window.get()).size(), 15);
    QCOMPARE(neteaseCount(window.get()), "网易云 15");

    const QList<ItemData> shown = shownRecords(window.get());
    // The size check above ends the test on a mismatch, so these indexes are in range. Each artist
    // is followed by a space, the last one included.
    QCOMPARE(QStringList({shown[0].name, shown[0].artists, shown[0].album, shown[0].duration}),
             QStringList({"你好世界", "林晓雨 ", "晨光", "4:05"}));
    QCOMPARE(QStringList({shown[1].name, shown[1].artists, shown[1].album, shown[1].duration}),
             QStringList({"夜空中最亮的灯", "陈默 苏小北 ", "城市边缘", "4:12"}));
    const QString host = QString::fromStdString(fx.server().serviceHost());
    QCOMPARE(shown[0].mediaUrl, "http://" + host + "/song/media/outer/url?id=186001.mp3");
    QCOMPARE(shown[0].pageUrl, "https://" + host + "/#/song?id=186001");
}

void TestPlaylistWindow::faultyAnswers_data()
{
    QTest::addColumn<QString>("playlistId");
    // Rows shown after the fill. Zero still means that an empty list was published, not that
    // nothing happened.
    QTest::addColumn<int>("rows");
    QTest::newRow("unknown id") << "99" << 0;
    QTest::newRow("empty id") << "" << 0;
    QTest::newRow("status 500") << "61010000" << 0;
    QTest::newRow("HTML instead of JSON") << "61020000" << 0;
    QTest::newRow("empty body") << "61030000" << 0;
    QTest::newRow("result is a string") << "61040001" << 0;
    QTest::newRow("tracks is an object") << "61040002" << 0;
    QTest::newRow("reset mid-body") << "61070100" << 0;
    // The time-out has to end this load within the 10 s that the test waits for a fill.
    QTest::newRow("stalled past the time-out") << "61060100" << 0;
    QTest::newRow("mistyped members") << "61040000" << 9;
    QTest::newRow("invalid UTF-8 replaced") << "61120000" << 12;
    QTest::newRow("chunked") << "61080000" << 12;
}

void TestPlaylistWindow::faultyAnswers()
{
    QFETCH(QString, playlistId);
    QFETCH(int, rows);
    AppFixture fx;
    auto window = fx.makeWindow();
    // Ten rows first: no data row expects 10, so a list left as it was cannot pass for the result.
    AppFixture::search(window.get(), "hostile");
    QCOMPARE(shownIds(window.get()).size(), 10);
    const auto fills = spyOnFills(window.get());

    AppFixture::search(window.get(), linkFor(playlistId));
    QTRY_COMPARE_WITH_TIMEOUT(fills->count(), 1, 10000);
    QCOMPARE(shownIds(window.get()).size(), rows);
    QCOMPARE(neteaseCount(window.get()), QString("网易云 %1").arg(rows));
}

void TestPlaylistWindow::secondLoadReplacesThePendingOne()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const auto fills = spyOnFills(window.get());
    // The first playlist answers at once, the second after 1.5 s: had the first not been dropped,
    // it would have filled first.
    AppFixture::search(window.get(), QString::fromStdString(fx.server().playlistLink(31415926)));
    AppFixture::search(window.get(), linkFor("61051500"));
    // The count accepts a fill from either load, so the size and the button are compared as well.
    QTRY_COMPARE_WITH_TIMEOUT(fills->count(), 1, 10000);
    QCOMPARE(shownIds(window.get()).size(), 12);
    QCOMPARE(neteaseCount(window.get()), "网易云 12");
}

void TestPlaylistWindow::editWhilePendingDropsTheLoad()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const auto fills = spyOnFills(window.get());
    AppFixture::search(window.get(), linkFor("61050300"));
    // Wait until the request has reached the server, so that the edit meets a load already under
    // way.
    QTRY_COMPARE_WITH_TIMEOUT(fx.requests("/api/playlist").size(), 1, 5000);
    auto *line = AppFixture::widget<QLineEdit>(window.get(), "lineEdit");
    line->setFocus();
    QTest::keyClick(line, Qt::Key_Backspace);
    QCOMPARE(fills->count(), 0);

    // The keyword search waits 1.5 s on its own manager; a playlist answer that was still alive
    // would arrive and fill during that wait.
    AppFixture::search(window.get(), "fault-delay-1500");
    // No polling: the keyword search has filled by the time search() returns. A surviving playlist
    // load would make this 2.
    QCOMPARE(fills->count(), 1);
    QCOMPARE(shownIds(window.get()).size(), 30);
}

void TestPlaylistWindow::tenThousandTracksInOneGo()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const auto fills = spyOnFills(window.get());
    AppFixture::search(window.get(), linkFor(QString::number(standin::kBigPlaylistBase + 10000)));
    // The list has to come in a single fill: published in pieces, it would be short of 10000 rows
    // at the first signal or push the count past 1.
    QTRY_COMPARE_WITH_TIMEOUT(fills->count(), 1, 60000);
    QCOMPARE(shownIds(window.get()), trackIds(fx.server(), standin::kBigPlaylistBase + 10000));
    QCOMPARE(shownIds(window.get()).size(), 10000);
    QCOMPARE(neteaseCount(window.get()), "网易云 10000");
}

QTEST_MAIN(TestPlaylistWindow)
#include "tst_playlistwindow.moc"
