// SPDX-License-Identifier: MIT
// Where a song row paints its texts and its dot: as always at the first width, and in a wider
// row with the added room shared out and the dot and the duration at its right end.
#include "songlist/rowlayout.h"

#include <QTest>

Q_DECLARE_METATYPE(SongRowRects)

class TestRowLayout : public QObject
{
    Q_OBJECT

private slots:
    void rects_data();
    void rects();
    void barRight_data();
    void barRight();
};

void TestRowLayout::rects_data()
{
    QTest::addColumn<QRect>("row");
    QTest::addColumn<SongRowRects>("expected");
    const auto rects = [](const QRect &title, const QRect &artists, const QRect &album, const QRect &duration,
                          const QRect &dot) { return SongRowRects{title, artists, album, duration, dot}; };
    // The places the rows always had at 730 pixels.
    QTest::newRow("first width") << QRect(5, 5, 730, 30)
                                 << rects(QRect(15, 13, 230, 20), QRect(265, 14, 150, 20), QRect(435, 14, 220, 20),
                                          QRect(665, 14, 680, 20), QRect(713, 15, 10, 10));
    QTest::newRow("first width, further down and right")
        << QRect(40, 75, 730, 30)
        << rects(QRect(50, 83, 230, 20), QRect(300, 84, 150, 20), QRect(470, 84, 220, 20), QRect(700, 84, 680, 20),
                 QRect(713, 85, 10, 10));
    // 400 more: 160 to the title, 80 to the artists, 160 to the album.
    QTest::newRow("400 wider") << QRect(5, 5, 1130, 30)
                               << rects(QRect(15, 13, 390, 20), QRect(425, 14, 230, 20), QRect(675, 14, 380, 20),
                                        QRect(1065, 14, 680, 20), QRect(1113, 15, 10, 10));
    // 3 more: the remainder goes to the album.
    QTest::newRow("3 wider") << QRect(5, 5, 733, 30)
                             << rects(QRect(15, 13, 231, 20), QRect(266, 14, 150, 20), QRect(436, 14, 222, 20),
                                      QRect(668, 14, 680, 20), QRect(716, 15, 10, 10));
    QTest::newRow("narrower keeps the first layout")
        << QRect(5, 5, 600, 30)
        << rects(QRect(15, 13, 230, 20), QRect(265, 14, 150, 20), QRect(435, 14, 220, 20), QRect(665, 14, 680, 20),
                 QRect(713, 15, 10, 10));
}

void TestRowLayout::rects()
{
    QFETCH(QRect, row);
    QFETCH(SongRowRects, expected);
    const SongRowRects rects = songRowRects(row);
    QCOMPARE(rects.title, expected.title);
    QCOMPARE(rects.artists, expected.artists);
    QCOMPARE(rects.album, expected.album);
    QCOMPARE(rects.duration, expected.duration);
    QCOMPARE(rects.dot, expected.dot);
    // The texts keep their order and never meet, the dot stays inside the row.
    QVERIFY(rects.title.right() < rects.artists.left());
    QVERIFY(rects.artists.right() < rects.album.left());
    QVERIFY(rects.album.right() < rects.duration.left());
    QVERIFY(rects.dot.right() < row.x() + qMax(row.width(), FirstRowWidth) + 5);
}

void TestRowLayout::barRight_data()
{
    QTest::addColumn<QRect>("row");
    QTest::addColumn<uint>("progress");
    QTest::addColumn<qreal>("expected");
    QTest::newRow("first width, none") << QRect(5, 5, 730, 30) << 0u << qreal(5);
    QTest::newRow("first width, half") << QRect(5, 5, 730, 30) << 365u << qreal(370);
    QTest::newRow("first width, done") << QRect(5, 5, 730, 30) << 730u << qreal(735);
    QTest::newRow("twice as wide, half") << QRect(5, 5, 1460, 30) << 365u << qreal(735);
    QTest::newRow("twice as wide, done") << QRect(5, 5, 1460, 30) << 730u << qreal(1465);
}

void TestRowLayout::barRight()
{
    QFETCH(QRect, row);
    QFETCH(uint, progress);
    QFETCH(qreal, expected);
    QCOMPARE(::barRight(row, progress), expected);
}

QTEST_APPLESS_MAIN(TestRowLayout)
#include "tst_rowlayout.moc"
