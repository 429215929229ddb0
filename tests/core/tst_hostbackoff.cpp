// SPDX-License-Identifier: MIT
// Which answers hold a host for every entry of the queue, and for how long.
#include "download/hostbackoff.h"

#include <QTest>

class TestHostBackoff : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void longerHoldStays();
};

void TestHostBackoff::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<qint64>("askedAt"); // ms after the answer came at 1000
    QTest::addColumn<qint64>("waitMs");  // for the host that answered
    QTest::newRow("429, at once") << 429 << QByteArray("2") << qint64(0) << qint64(2000);
    QTest::newRow("503, half way") << 503 << QByteArray("2") << qint64(1500) << qint64(500);
    QTest::newRow("429, just over") << 429 << QByteArray("2") << qint64(2000) << qint64(0);
    QTest::newRow("429, long after") << 429 << QByteArray("2") << qint64(9000) << qint64(0);
    QTest::newRow("at most 30 s") << 503 << QByteArray("3600") << qint64(0) << qint64(30000);
    QTest::newRow("zero seconds") << 429 << QByteArray("0") << qint64(0) << qint64(0);
    QTest::newRow("no Retry-After") << 503 << QByteArray() << qint64(0) << qint64(0);
    QTest::newRow("a date, not read") << 503 << QByteArray("Fri, 31 Dec 2027 23:59:59 GMT") << qint64(0) << qint64(0);
    QTest::newRow("negative") << 429 << QByteArray("-5") << qint64(0) << qint64(0);
    QTest::newRow("500 with Retry-After") << 500 << QByteArray("2") << qint64(0) << qint64(0);
    QTest::newRow("200 with Retry-After") << 200 << QByteArray("2") << qint64(0) << qint64(0);
    QTest::newRow("no answer") << 0 << QByteArray("2") << qint64(0) << qint64(0);
}

void TestHostBackoff::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, retryAfter);
    QFETCH(qint64, askedAt);
    QFETCH(qint64, waitMs);
    const QString host = QStringLiteral("127.0.0.1:18080");
    HostBackoff backoff;
    QCOMPARE(backoff.waitMs(host, 1000), qint64(0));

    backoff.take(host, status, retryAfter, 1000);

    QCOMPARE(backoff.waitMs(host, 1000 + askedAt), waitMs);
    // Another host, or the same address on another port, is not held.
    QCOMPARE(backoff.waitMs(QStringLiteral("127.0.0.1:18081"), 1000 + askedAt), qint64(0));
}

void TestHostBackoff::longerHoldStays()
{
    const QString host = QStringLiteral("127.0.0.1:18080");
    HostBackoff backoff;
    backoff.take(host, 429, "10", 0);
    // A shorter pause asked for later does not cut the one held.
    backoff.take(host, 503, "1", 1000);
    QCOMPARE(backoff.waitMs(host, 1000), qint64(9000));
    // Nor does a good answer meanwhile, from a transfer that was already running.
    backoff.take(host, 200, QByteArray(), 2000);
    QCOMPARE(backoff.waitMs(host, 2000), qint64(8000));
    backoff.take(host, 503, "20", 3000);
    QCOMPARE(backoff.waitMs(host, 3000), qint64(20000));
}

QTEST_APPLESS_MAIN(TestHostBackoff)
#include "tst_hostbackoff.moc"
