// SPDX-License-Identifier: MIT
// The check that tells a player standing still from one that plays.
#include "player/stillposition.h"

#include <QTest>

class TestStillPosition : public QObject
{
    Q_OBJECT

private slots:
    void stillPosition_data();
    void stillPosition();
};

void TestStillPosition::stillPosition_data()
{
    // One reading a check: a position, or -1 while the player is not playing ready media.
    // The outcome marks each check: '.' goes on, 'N' nudges the player.
    QTest::addColumn<QVector<qint64>>("readings");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("playing moves on") << QVector<qint64>{0, 1000, 2000, 3000} << "....";
    QTest::newRow("stuck at the start") << QVector<qint64>{0, 0, 0} << "..N";
    QTest::newRow("stuck again after a nudge") << QVector<qint64>{0, 0, 0, 0, 0} << "..N.N";
    QTest::newRow("stuck mid-song") << QVector<qint64>{5000, 6000, 6000, 6000} << "...N";
    QTest::newRow("moving again resets") << QVector<qint64>{0, 0, 500, 500, 900} << ".....";
    QTest::newRow("paused or loading never nudges") << QVector<qint64>{-1, -1, -1, -1} << "....";
    QTest::newRow("a pause in between resets") << QVector<qint64>{0, 0, -1, 0, 0} << ".....";
}

void TestStillPosition::stillPosition()
{
    QFETCH(QVector<qint64>, readings);
    QFETCH(QString, outcome);
    StillPositionCheck check;
    QString seen;
    for (const qint64 reading : readings)
        seen += check.isStuck(reading >= 0, qMax<qint64>(reading, 0)) ? QLatin1Char('N') : QLatin1Char('.');
    QCOMPARE(seen, outcome);
}

QTEST_APPLESS_MAIN(TestStillPosition)
#include "tst_stillposition.moc"
