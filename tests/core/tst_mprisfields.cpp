// SPDX-License-Identifier: MIT
#include "player/mprisfields.h"

#include <QRegularExpression>
#include <QtTest>

// Checks how song data maps to MPRIS values: a song id to a D-Bus object path, a relative seek to
// an absolute target, and a position to whether it lies in the song. Seek offsets and the checked
// position are in microseconds but durations in milliseconds, so rows sit right at the limits. Qt
// Test runs a slot that has a _data twin once per row, and QFETCH finds the columns by name.
class TestMprisFields : public QObject
{
    Q_OBJECT

private slots:
    void trackPath_data();
    void trackPath();
    void trackPathsDiffer();
    void seekTarget_data();
    void seekTarget();
    void positionInSong_data();
    void positionInSong();
};

void TestMprisFields::trackPath_data()
{
    QTest::addColumn<QString>("songId");
    QTest::addColumn<QString>("path");
    QTest::newRow("digits") << "186001" << "/org/quavel/track/186001";
    QTest::newRow("letters kept") << "aZ9" << "/org/quavel/track/aZ9";
    // An empty last element is not allowed in an object path, so a lone underscore stands for it.
    // A real "_" cannot collide with that, as it is escaped to "_5f".
    QTest::newRow("empty") << "" << "/org/quavel/track/_";
    QTest::newRow("underscore escaped") << "a_b" << "/org/quavel/track/a_5fb";
    QTest::newRow("slash and dots") << "../x" << "/org/quavel/track/_2e_2e_2fx";
    QTest::newRow("space") << "1 2" << "/org/quavel/track/1_202";
    QTest::newRow("non-ASCII as UTF-8 bytes") << "歌" << "/org/quavel/track/_e6_ad_8c";
}

void TestMprisFields::trackPath()
{
    QFETCH(QString, songId);
    QFETCH(QString, path);
    QCOMPARE(mprisTrackPath(songId), path);
    // What D-Bus takes as an object path: "/"-separated, non-empty elements of [A-Za-z0-9_].
    QVERIFY(QRegularExpression(QStringLiteral("^(/[A-Za-z0-9_]+)+$")).match(path).hasMatch());
}

void TestMprisFields::trackPathsDiffer()
{
    // Ids that a plain "replace the odd characters" would merge.
    const QStringList ids = {"", "_", "__", "_5f", "a b", "a_b", "a_20b", "a.b", "a/b"};
    // Equal paths collapse in the set, so one collision makes it smaller than the list. "a b"
    // gives "a_20b", while the id "a_20b" must give "a_5f20b".
    QSet<QString> paths;
    for (const QString &id : ids)
        paths.insert(mprisTrackPath(id));
    QCOMPARE(paths.size(), ids.size());
}

void TestMprisFields::seekTarget_data()
{
    QTest::addColumn<qint64>("positionMs");
    QTest::addColumn<qint64>("offsetUs");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<qint64>("targetMs"); // -1: no seek
    QTest::newRow("ahead") << 10000ll << 5000000ll << 60000ll << 15000ll;
    QTest::newRow("back") << 10000ll << -4000000ll << 60000ll << 6000ll;
    QTest::newRow("before the start is the start") << 10000ll << -20000000ll << 60000ll << 0ll;
    QTest::newRow("to the very end") << 10000ll << 50000000ll << 60000ll << 60000ll;
    // 10000 ms + 50001 ms is 60001 ms, one past the end: no seek, where a target before the start
    // is clamped to 0.
    QTest::newRow("past the end") << 10000ll << 50001000ll << 60000ll << -1ll;
    QTest::newRow("sub-millisecond offset") << 10000ll << 999ll << 60000ll << 10000ll;
    QTest::newRow("unknown length") << 10000ll << 500000000ll << 0ll << 510000ll;
}

void TestMprisFields::seekTarget()
{
    QFETCH(qint64, positionMs);
    QFETCH(qint64, offsetUs);
    QFETCH(qint64, durationMs);
    QFETCH(qint64, targetMs);
    const std::optional<qint64> target = mprisSeekTargetMs(positionMs, offsetUs, durationMs);
    QCOMPARE(target.value_or(-1), targetMs);
}

void TestMprisFields::positionInSong_data()
{
    QTest::addColumn<qint64>("positionUs");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<bool>("inSong");
    QTest::newRow("start") << 0ll << 60000ll << true;
    QTest::newRow("middle") << 30000000ll << 60000ll << true;
    QTest::newRow("end") << 60000000ll << 60000ll << true;
    // Only 1 µs too far: cut to milliseconds first, it would equal the duration and pass.
    QTest::newRow("past the end") << 60000001ll << 60000ll << false;
    QTest::newRow("negative") << -1ll << 60000ll << false;
    QTest::newRow("unknown length") << 90000000ll << -1ll << true;
}

void TestMprisFields::positionInSong()
{
    QFETCH(qint64, positionUs);
    QFETCH(qint64, durationMs);
    QFETCH(bool, inSong);
    QCOMPARE(mprisPositionInSong(positionUs, durationMs), inSong);
}

QTEST_APPLESS_MAIN(TestMprisFields)
#include "tst_mprisfields.moc"
