// SPDX-License-Identifier: MIT
// The size a button's text is set at to fit its room: the size a search from the largest down
// finds, with a few sizes measured rather than every one on the way.
#include "app/textfit.h"

#include <QTest>

#include <cmath>
#include <functional>

namespace {
using Width = std::function<qreal(qreal)>;

constexpr qreal Largest = 10.5;
constexpr qreal Smallest = 6;
constexpr qreal Step = 0.5;

// What the form did before: every size from the largest down until one fits.
qreal searchedDown(qreal room, const Width &widthAt)
{
    qreal size = Largest;
    while (size > Smallest && widthAt(size) > room)
        size -= Step;
    return size;
}
} // namespace

Q_DECLARE_METATYPE(Width)

class TestTextFit : public QObject
{
    Q_OBJECT

private slots:
    void fit_data();
    void fit();
};

void TestTextFit::fit_data()
{
    QTest::addColumn<qreal>("room");
    QTest::addColumn<Width>("widthAt");
    QTest::addColumn<qreal>("expected");
    QTest::addColumn<int>("mostMeasured");

    const Width proportional = [](qreal size) { return size * 12; };
    // Hinted glyphs: whole pixels, a pixel more now and then than the proportion says.
    const Width hinted = [](qreal size) { return std::ceil(size * 12.4) + (int(size * 2) % 3 == 0 ? 1 : 0); };
    // Wider than the proportion at small sizes (a fallback face's minimum advances).
    const Width widerSmall = [](qreal size) { return size * 10 + 18; };
    // Narrower than the proportion at small sizes.
    const Width narrowerSmall = [](qreal size) { return size * 13 - 8; };

    // Much wider past a size (another face's glyphs from there on): the first guess is too small.
    const Width widerLarge = [](qreal size) { return size <= 9 ? size * 12 : size * 12 + 30; };

    QTest::newRow("fits at once") << qreal(130) << proportional << qreal(10.5) << 1;
    QTest::newRow("fits exactly at a step") << qreal(96) << proportional << qreal(8) << 3;
    QTest::newRow("between two steps") << qreal(100) << proportional << qreal(8) << 3;
    QTest::newRow("hinted widths") << qreal(101) << hinted << searchedDown(101, hinted) << 4;
    QTest::newRow("wider at small sizes") << qreal(100) << widerSmall << qreal(8) << 3;
    QTest::newRow("narrower at small sizes") << qreal(100) << narrowerSmall << qreal(8) << 3;
    QTest::newRow("wider at large sizes") << qreal(110) << widerLarge << qreal(9) << 7;
    QTest::newRow("never fits: the smallest") << qreal(10) << proportional << qreal(6) << 3;
}

void TestTextFit::fit()
{
    QFETCH(qreal, room);
    QFETCH(Width, widthAt);
    QFETCH(qreal, expected);
    QFETCH(int, mostMeasured);
    QCOMPARE(searchedDown(room, widthAt), expected);

    int measured = 0;
    const qreal size = fittingPointSize(Largest, Smallest, Step, room, [&](qreal at) {
        ++measured;
        return widthAt(at);
    });
    QCOMPARE(size, expected);
    QVERIFY2(measured <= mostMeasured, qPrintable(QString::number(measured)));
}

QTEST_APPLESS_MAIN(TestTextFit)
#include "tst_textfit.moc"
