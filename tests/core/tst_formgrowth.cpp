// SPDX-License-Identifier: MIT
// Where a widget of the form lies once the window has grown: by the edges it is anchored to.
#include "app/formgrowth.h"

#include <QTest>

// Table test of anchoredGeometry: a row gives the anchored edges, the growth of the window and the
// rectangle expected for one fixed widget. Across and down are judged apart: with only the right
// or bottom edge anchored the widget moves by the growth, with both opposite edges it keeps its
// place and gets larger, otherwise it stays. Growth below zero counts as none.
class TestFormGrowth : public QObject
{
    Q_OBJECT

private slots:
    void anchoredGeometry_data();
    void anchoredGeometry();
};

void TestFormGrowth::anchoredGeometry_data()
{
    QTest::addColumn<int>("edges");
    QTest::addColumn<QSize>("growth");
    QTest::addColumn<QRect>("expected");
    const int top = Qt::TopEdge;
    const int left = Qt::LeftEdge;
    const int right = Qt::RightEdge;
    const int bottom = Qt::BottomEdge;
    const QSize grown(400, 300);
    // The widget is QRect(10, 20, 100, 50) at the first size.
    QTest::newRow("top left stays") << (top | left) << grown << QRect(10, 20, 100, 50);
    QTest::newRow("no anchor stays") << 0 << grown << QRect(10, 20, 100, 50);
    QTest::newRow("top right moves across") << (top | right) << grown << QRect(410, 20, 100, 50);
    QTest::newRow("bottom left moves down") << (bottom | left) << grown << QRect(10, 320, 100, 50);
    QTest::newRow("bottom right moves both ways") << (bottom | right) << grown << QRect(410, 320, 100, 50);
    // Opposite edges both hold, so the size takes the growth: 100 + 400 wide and 50 + 300 high.
    QTest::newRow("all four stretches") << (top | bottom | left | right) << grown << QRect(10, 20, 500, 350);
    QTest::newRow("left and right stretch across") << (bottom | left | right) << grown << QRect(10, 320, 500, 50);
    QTest::newRow("top and bottom stretch down") << (top | bottom | right) << grown << QRect(410, 20, 100, 350);
    QTest::newRow("grown across only") << (bottom | right) << QSize(7, 0) << QRect(17, 20, 100, 50);
    QTest::newRow("not grown") << (top | bottom | left | right) << QSize(0, 0) << QRect(10, 20, 100, 50);
    QTest::newRow("smaller keeps the first place") << (bottom | right) << QSize(-50, -30) << QRect(10, 20, 100, 50);
    // The width ignores the -50 and stays 100, while the height still grows to 50 + 30 = 80.
    QTest::newRow("smaller one way only") << (top | bottom | left | right) << QSize(-50, 30) << QRect(10, 20, 100, 80);
}

void TestFormGrowth::anchoredGeometry()
{
    QFETCH(int, edges);
    QFETCH(QSize, growth);
    QFETCH(QRect, expected);
    // The leading colons pick the tested function over this slot of the same name.
    QCOMPARE(::anchoredGeometry(QRect(10, 20, 100, 50), Qt::Edges(edges), growth), expected);
}

QTEST_APPLESS_MAIN(TestFormGrowth)
#include "tst_formgrowth.moc"
