// SPDX-License-Identifier: MIT
// Where a keyword search's list goes on: the next offset, the stop at a short page, at the song
// count or at a page of songs listed already, and songs of later pages that are listed already.
#include "songlist/searchpaging.h"

#include <QTest>

#include <algorithm>

namespace {
// Songs with these ids, in this order.
QList<ListedSong> songs(const QStringList &ids)
{
    QList<ListedSong> page;
    for (const QString &id : ids) {
        ListedSong song;
        song.record.id = id;
        page.append(song);
    }
    return page;
}

QStringList run(int first, int count)
{
    QStringList ids;
    for (int i = first; i < first + count; ++i)
        ids.append(QString::number(i));
    return ids;
}

QStringList idsOf(const QList<ListedSong> &page)
{
    QStringList ids;
    for (const ListedSong &song : page)
        ids.append(song.record.id);
    return ids;
}
} // namespace

class TestSearchPaging : public QObject
{
    Q_OBJECT

private slots:
    void stops_data();
    void stops();
    void repeatsLeftOut();
    void pageOfRepeats_data();
    void pageOfRepeats();
};

void TestSearchPaging::stops_data()
{
    QTest::addColumn<QList<int>>("pageSizes"); // the first page, then each later one
    QTest::addColumn<qint64>("songCount");
    QTest::addColumn<QList<bool>>("moreAfter"); // after each page
    QTest::newRow("short first page") << QList<int>{12} << qint64(12) << QList<bool>{false};
    QTest::newRow("no songs") << QList<int>{0} << qint64(0) << QList<bool>{false};
    QTest::newRow("full pages, then a short one") << QList<int>{30, 30, 5} << qint64(65) << QList<bool>{true, true, false};
    QTest::newRow("the count reached by full pages") << QList<int>{30, 30} << qint64(60) << QList<bool>{true, false};
    QTest::newRow("no count told") << QList<int>{30, 30, 29} << qint64(-1) << QList<bool>{true, true, false};
    QTest::newRow("a count below what came") << QList<int>{30} << qint64(10) << QList<bool>{false};
}

void TestSearchPaging::stops()
{
    QFETCH(QList<int>, pageSizes);
    QFETCH(qint64, songCount);
    QFETCH(QList<bool>, moreAfter);
    int next = 0;
    SearchPaging paging(QStringLiteral("k"), songs(run(next, pageSizes.first())), songCount);
    QCOMPARE(paging.keyword(), QStringLiteral("k"));
    QCOMPARE(paging.hasMore(), moreAfter.first());
    for (int i = 1; i < pageSizes.size(); ++i) {
        next += SearchPaging::PageSize;
        QCOMPARE(paging.nextOffset(), next);
        paging.takePage(songs(run(next, pageSizes.at(i))));
        QCOMPARE(paging.hasMore(), moreAfter.at(i));
    }
    QCOMPARE(SearchPaging().hasMore(), false);
}

void TestSearchPaging::repeatsLeftOut()
{
    // The first page is listed as it came, a repeat in it included.
    const QStringList first = run(0, 29) << QStringLiteral("3");
    SearchPaging paging(QStringLiteral("k"), songs(first), -1);
    // A later page that begins five early, and repeats a song of its own.
    const QStringList second = run(25, 30) << QStringLiteral("40");
    QCOMPARE(idsOf(paging.takePage(songs(second))), run(29, 26));
    QCOMPARE(paging.nextOffset(), 60);
    QVERIFY(paging.hasMore());
}

void TestSearchPaging::pageOfRepeats_data()
{
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<qint64>("songCount");
    QTest::addColumn<QStringList>("fresh");
    QTest::addColumn<bool>("more");
    QStringList backwards = run(0, 30);
    std::reverse(backwards.begin(), backwards.end());
    // As from a service that ignores the offset.
    QTest::newRow("the first page again") << run(0, 30) << qint64(-1) << QStringList() << false;
    QTest::newRow("the first page again, a count told") << run(0, 30) << qint64(1000) << QStringList() << false;
    QTest::newRow("the first page backwards") << backwards << qint64(-1) << QStringList() << false;
    QTest::newRow("one new song among repeats") << run(1, 30) << qint64(-1) << QStringList({"30"}) << true;
}

void TestSearchPaging::pageOfRepeats()
{
    QFETCH(QStringList, second);
    QFETCH(qint64, songCount);
    QFETCH(QStringList, fresh);
    QFETCH(bool, more);
    SearchPaging paging(QStringLiteral("k"), songs(run(0, 30)), songCount);
    QVERIFY(paging.hasMore());
    QCOMPARE(idsOf(paging.takePage(songs(second))), fresh);
    QCOMPARE(paging.hasMore(), more);
}

QTEST_APPLESS_MAIN(TestSearchPaging)
#include "tst_searchpaging.moc"
