// SPDX-License-Identifier: MIT
// The download button's count, at most once a frame: a count of another total and the idle
// text at once, of the ended songs' counts between only the newest, a frame later.
#include "app/pacedcounter.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
const QString Idle = QStringLiteral("下载");

QStringList texts(const QSignalSpy &spy)
{
    QStringList shown;
    for (const QList<QVariant> &arguments : spy)
        shown << arguments.at(0).toString();
    return shown;
}
} // namespace

class TestPacedCounter : public QObject
{
    Q_OBJECT

private slots:
    void burst_data();
    void burst();
};

void TestPacedCounter::burst_data()
{
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("atOnce");
    QTest::addColumn<QStringList>("afterFrame");

    QTest::newRow("one count") << QStringList {"0/3"} << QStringList {"0/3"} << QStringList {"0/3"};
    QTest::newRow("songs ending: the first, then the newest")
        << QStringList {"0/150", "1/150", "2/150", "3/150"} << QStringList {"0/150"} << QStringList {"0/150", "3/150"};
    QTest::newRow("songs asked for meanwhile show at once")
        << QStringList {"0/1", "0/2", "1/2", "1/3"} << QStringList {"0/1", "0/2", "1/3"} << QStringList {"0/1", "0/2", "1/3"};
    QTest::newRow("the idle text at once, nothing held after it")
        << QStringList {"0/3", "1/3", "2/3", Idle} << QStringList {"0/3", Idle} << QStringList {"0/3", Idle};
    QTest::newRow("the next batch's first count follows the idle text at once")
        << QStringList {"0/1", Idle, "0/1"} << QStringList {"0/1", Idle, "0/1"} << QStringList {"0/1", Idle, "0/1"};
}

void TestPacedCounter::burst()
{
    QFETCH(QStringList, asked);
    QFETCH(QStringList, atOnce);
    QFETCH(QStringList, afterFrame);
    PacedCounter counter(Idle);
    QSignalSpy shown(&counter, &PacedCounter::shown);
    for (const QString &count : asked)
        counter.show(count);
    QCOMPARE(texts(shown), atOnce);
    // A timer started after the counter's frame and longer fires after it: the frame is over.
    bool frameOver = false;
    QTimer::singleShot(100, &counter, [&frameOver] { frameOver = true; });
    QTRY_VERIFY(frameOver);
    QCOMPARE(texts(shown), afterFrame);
}

QTEST_GUILESS_MAIN(TestPacedCounter)
#include "tst_pacedcounter.moc"
