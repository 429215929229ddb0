// SPDX-License-Identifier: MIT
// The contrast ratio of two colours, against the values the WCAG 2 text gives or that follow
// from its formula by hand.
#include "songlist/textcontrast.h"

#include <QTest>

class TestTextContrast : public QObject
{
    Q_OBJECT

private slots:
    void luminance_data();
    void luminance();
    void ratio_data();
    void ratio();
};

void TestTextContrast::luminance_data()
{
    QTest::addColumn<quint32>("rgb");
    QTest::addColumn<double>("luminance");
    QTest::newRow("black") << 0x000000u << 0.0;
    QTest::newRow("white") << 0xFFFFFFu << 1.0;
    QTest::newRow("pure red") << 0xFF0000u << 0.2126;
    QTest::newRow("pure green") << 0x00FF00u << 0.7152;
    QTest::newRow("pure blue") << 0x0000FFu << 0.0722;
    // 10/255 lies under the knee at 0.04045, where the curve is a straight line.
    QTest::newRow("dark grey, linear part") << 0x0A0A0Au << 10.0 / 255.0 / 12.92;
    // (128/255 + 0.055) / 1.055, to the power 2.4.
    QTest::newRow("middle grey") << 0x808080u << 0.21586;
}

void TestTextContrast::luminance()
{
    QFETCH(quint32, rgb);
    QFETCH(double, luminance);
    QVERIFY2(qAbs(relativeLuminance(rgb) - luminance) < 0.00005, qPrintable(QString::number(relativeLuminance(rgb))));
}

void TestTextContrast::ratio_data()
{
    QTest::addColumn<quint32>("first");
    QTest::addColumn<quint32>("second");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << 0x000000u << 0xFFFFFFu << 21.0;
    QTest::newRow("white on black, either order") << 0xFFFFFFu << 0x000000u << 21.0;
    QTest::newRow("the same colour") << 0x359FBCu << 0x359FBCu << 1.0;
    // The grey usually named as just short of 4.5 on white, and the one just over it.
    QTest::newRow("#777777 on white") << 0x777777u << 0xFFFFFFu << 4.48;
    QTest::newRow("#767676 on white") << 0x767676u << 0xFFFFFFu << 4.54;
    // The download bar's teal: white on it is not enough, black is.
    QTest::newRow("white on the bar") << 0xFFFFFFu << 0x359FBCu << 3.07;
    QTest::newRow("black on the bar") << 0x000000u << 0x359FBCu << 6.84;
    QTest::newRow("grey on the bar") << 0xA0A0A4u << 0x359FBCu << 1.18;
}

void TestTextContrast::ratio()
{
    QFETCH(quint32, first);
    QFETCH(quint32, second);
    QFETCH(double, ratio);
    const double measured = contrastRatio(first, second);
    QVERIFY2(qAbs(measured - ratio) < 0.005, qPrintable(QString::number(measured)));
}

QTEST_APPLESS_MAIN(TestTextContrast)
#include "tst_textcontrast.moc"
