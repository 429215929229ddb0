// SPDX-License-Identifier: MIT
// The playback arithmetic: time labels, the played percentage and the seek target.
#include "player/playbackmath.h"

#include <QTest>

// Checks the played percentage and the slider's seek target, both of which count in whole seconds
// although they take milliseconds. The tables pin the rounding down, including targets one second
// lower than exact arithmetic gives, so a tidier formula can fail here. A duration under one
// second has no percentage, and a missing one seeks to 0.
class TestPlayerMath : public QObject
{
    Q_OBJECT

private slots:
    void percent_data();
    void percent();
    void seekTarget_data();
    void seekTarget();
};

void TestPlayerMath::percent_data()
{
    QTest::addColumn<quint32>("positionMs");
    QTest::addColumn<quint32>("durationMs");
    QTest::addColumn<bool>("known");
    QTest::addColumn<quint32>("percent");
    QTest::newRow("no duration yet") << 0u << 0u << false << 0u;
    QTest::newRow("under a second") << 400u << 999u << false << 0u;
    QTest::newRow("start") << 0u << 100000u << true << 0u;
    // Both values are cut to seconds before dividing: 29 of 100 is 29 %.
    QTest::newRow("whole seconds only") << 29999u << 100999u << true << 29u;
    QTest::newRow("98") << 98999u << 100000u << true << 98u;
    QTest::newRow("99") << 99000u << 100000u << true << 99u;
    QTest::newRow("4:05 song at 4:03") << 243000u << 245000u << true << 99u;
    QTest::newRow("the end") << 245000u << 245000u << true << 100u;
    // 2560 ms counts as 2 s, so 1500 ms is 1 of 2, and 2000 ms is already 100 %.
    QTest::newRow("short clip, second 1") << 1500u << 2560u << true << 50u;
    QTest::newRow("short clip, second 2") << 2000u << 2560u << true << 100u;
}

void TestPlayerMath::percent()
{
    QFETCH(quint32, positionMs);
    QFETCH(quint32, durationMs);
    QFETCH(bool, known);
    QFETCH(quint32, percent);
    const std::optional<quint32> result = playedPercent(positionMs, durationMs);
    // A failed QCOMPARE returns from the slot, so the dereference below is reached with a value
    // present.
    QCOMPARE(result.has_value(), known);
    if (known)
        QCOMPARE(*result, percent);
}

void TestPlayerMath::seekTarget_data()
{
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<int>("slider");
    QTest::addColumn<qint64>("targetMs");
    QTest::newRow("0 %") << qint64(100000) << 0 << qint64(0);
    // 0.29 * 100 is 28.999999999999996 in double arithmetic, and cutting that to whole seconds
    // gives 28. The 57 % row behaves alike, while 14 % comes out just above 14 and keeps its
    // second.
    QTest::newRow("29 % lands a second early") << qint64(100000) << 29 << qint64(28000);
    QTest::newRow("57 % lands a second early") << qint64(100000) << 57 << qint64(56000);
    QTest::newRow("14 %") << qint64(100000) << 14 << qint64(14000);
    QTest::newRow("99 %") << qint64(100000) << 99 << qint64(99000);
    QTest::newRow("duration in whole seconds") << qint64(100999) << 50 << qint64(50000);
    QTest::newRow("4:05 song at 57 %") << qint64(245000) << 57 << qint64(139000);
    QTest::newRow("no duration") << qint64(0) << 50 << qint64(0);
    QTest::newRow("unknown duration (-1)") << qint64(-1) << 50 << qint64(0);
}

void TestPlayerMath::seekTarget()
{
    QFETCH(qint64, durationMs);
    QFETCH(int, slider);
    QFETCH(qint64, targetMs);
    QCOMPARE(seekTargetMs(durationMs, slider), targetMs);
}

QTEST_APPLESS_MAIN(TestPlayerMath)
#include "tst_playermath.moc"
