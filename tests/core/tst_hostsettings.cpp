// SPDX-License-Identifier: MIT
// service.ini as start-up reads it: numbers within their ranges are taken; a number outside, or a
// value that is no whole number, keeps the default and says so in one warning line.
#include "service/hostsettings.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
QStringList *caughtWarnings = nullptr;

void catchWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg && caughtWarnings)
        caughtWarnings->append(text);
}

// The settings of a service.ini holding content (none when absent), and the warnings they gave.
HostSettings settingsOf(const QString &path, bool present, const QByteArray &content, QStringList *warnings)
{
    if (present) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("service.ini not written");
    }
    caughtWarnings = warnings;
    const QtMessageHandler previous = qInstallMessageHandler(catchWarning);
    const HostSettings settings = HostSettings::fromFile(path);
    qInstallMessageHandler(previous);
    caughtWarnings = nullptr;
    return settings;
}
} // namespace

class TestHostSettings : public QObject
{
    Q_OBJECT

private slots:
    void numbers_data();
    void numbers();
    void parallel_data();
    void parallel();
};

void TestHostSettings::numbers_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("stallTimeoutMs");
    QTest::addColumn<int>("retryWaitMs");
    QTest::addColumn<int>("outageWaitMs");
    QTest::addColumn<QStringList>("warnings"); // after the file's path and ": "

    const auto warning = [](const char *key, const char *value, int least, int most, int fallback) {
        return QStringLiteral("%1=%2 is not a whole number from %3 to %4; %5 is used")
            .arg(QLatin1String(key), QLatin1String(value))
            .arg(least)
            .arg(most)
            .arg(fallback);
    };
    const auto stall = [&](const char *value) {
        return warning("network/stallTimeoutMs", value, MinStallTimeoutMs, MaxStallTimeoutMs, 30000);
    };
    const auto retry = [&](const char *value) {
        return warning("download/retryWaitMs", value, MinRetryWaitMs, MaxRetryWaitMs, 1000);
    };
    const auto outage = [&](const char *value) {
        return warning("download/outageWaitMs", value, MinOutageWaitMs, MaxOutageWaitMs, 5000);
    };

    QTest::newRow("no file") << false << QByteArray() << 30000 << 1000 << 5000 << QStringList();
    QTest::newRow("no keys") << true << QByteArray("[hosts]\nservice=127.0.0.2:9000\n") << 30000 << 1000 << 5000 << QStringList();
    QTest::newRow("within") << true << QByteArray("[network]\nstallTimeoutMs=5000\n[download]\nretryWaitMs=250\n")
                            << 5000 << 250 << 5000 << QStringList();
    QTest::newRow("the low ends") << true << QByteArray("[network]\nstallTimeoutMs=1000\n[download]\nretryWaitMs=0\n")
                                  << 1000 << 0 << 5000 << QStringList();
    QTest::newRow("the high ends") << true
                                   << QByteArray("[network]\nstallTimeoutMs=600000\n[download]\nretryWaitMs=30000\n")
                                   << 600000 << 30000 << 5000 << QStringList();
    QTest::newRow("time-out too short") << true << QByteArray("[network]\nstallTimeoutMs=999\n") << 30000 << 1000
                                        << 5000 << QStringList({stall("999")});
    QTest::newRow("time-out zero") << true << QByteArray("[network]\nstallTimeoutMs=0\n") << 30000 << 1000
                                   << 5000 << QStringList({stall("0")});
    QTest::newRow("time-out too long") << true << QByteArray("[network]\nstallTimeoutMs=600001\n") << 30000 << 1000
                                       << 5000 << QStringList({stall("600001")});
    QTest::newRow("wait beyond an int's doubling") << true << QByteArray("[download]\nretryWaitMs=600000000\n")
                                                   << 30000 << 1000 << 5000 << QStringList({retry("600000000")});
    QTest::newRow("wait beyond 64 bits") << true << QByteArray("[download]\nretryWaitMs=99999999999999999999\n")
                                         << 30000 << 1000 << 5000 << QStringList({retry("99999999999999999999")});
    QTest::newRow("wait negative") << true << QByteArray("[download]\nretryWaitMs=-1\n") << 30000 << 1000
                                   << 5000 << QStringList({retry("-1")});
    QTest::newRow("time-out a word") << true << QByteArray("[network]\nstallTimeoutMs=soon\n") << 30000 << 1000
                                     << 5000 << QStringList({stall("soon")});
    QTest::newRow("wait a fraction") << true << QByteArray("[download]\nretryWaitMs=1.5\n") << 30000 << 1000
                                     << 5000 << QStringList({retry("1.5")});
    QTest::newRow("wait with its unit") << true << QByteArray("[download]\nretryWaitMs=500ms\n") << 30000 << 1000
                                        << 5000 << QStringList({retry("500ms")});
    QTest::newRow("wait with a thousands comma") << true << QByteArray("[download]\nretryWaitMs=1,000\n") << 30000
                                                 << 1000 << 5000 << QStringList({retry("1,000")});
    QTest::newRow("time-out empty") << true << QByteArray("[network]\nstallTimeoutMs=\n") << 30000 << 1000
                                    << 5000 << QStringList({stall("")});
    QTest::newRow("both wrong, each said")
        << true << QByteArray("[network]\nstallTimeoutMs=-5\n[download]\nretryWaitMs=forever\n") << 30000 << 1000
        << 5000 << QStringList({stall("-5"), retry("forever")});
    QTest::newRow("one wrong, the other taken")
        << true << QByteArray("[network]\nstallTimeoutMs=2000\n[download]\nretryWaitMs=90000\n") << 2000 << 1000
        << 5000 << QStringList({retry("90000")});
    QTest::newRow("outage wait within") << true << QByteArray("[download]\noutageWaitMs=250\n") << 30000 << 1000
                                        << 250 << QStringList();
    QTest::newRow("outage wait, the ends") << true << QByteArray("[download]\noutageWaitMs=10\n") << 30000 << 1000
                                           << 10 << QStringList();
    QTest::newRow("outage wait, the high end") << true << QByteArray("[download]\noutageWaitMs=60000\n") << 30000
                                               << 1000 << 60000 << QStringList();
    QTest::newRow("outage wait too short") << true << QByteArray("[download]\noutageWaitMs=9\n") << 30000 << 1000
                                           << 5000 << QStringList({outage("9")});
    QTest::newRow("outage wait too long") << true << QByteArray("[download]\noutageWaitMs=60001\n") << 30000
                                          << 1000 << 5000 << QStringList({outage("60001")});
    QTest::newRow("outage wait a word, retry wait taken")
        << true << QByteArray("[download]\nretryWaitMs=20\noutageWaitMs=later\n") << 30000 << 20 << 5000
        << QStringList({outage("later")});
}

void TestHostSettings::numbers()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(int, stallTimeoutMs);
    QFETCH(int, retryWaitMs);
    QFETCH(int, outageWaitMs);
    QFETCH(QStringList, warnings);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("service.ini"));
    QStringList caught;
    const HostSettings settings = settingsOf(path, present, content, &caught);

    QCOMPARE(settings.stallTimeoutMs, stallTimeoutMs);
    QCOMPARE(settings.retryWaitMs, retryWaitMs);
    QCOMPARE(settings.outageWaitMs, outageWaitMs);
    QStringList expected;
    for (const QString &warning : warnings)
        expected.append(path + QStringLiteral(": ") + warning);
    QCOMPARE(caught, expected);
}

void TestHostSettings::parallel_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("parallel");
    QTest::addColumn<bool>("warned");
    QTest::newRow("no key") << QByteArray("[download]\nretryWaitMs=20\n") << 3 << false;
    QTest::newRow("one after the other") << QByteArray("[download]\nparallel=1\n") << 1 << false;
    QTest::newRow("within") << QByteArray("[download]\nparallel=5\n") << 5 << false;
    QTest::newRow("the high end") << QByteArray("[download]\nparallel=8\n") << 8 << false;
    QTest::newRow("none at once") << QByteArray("[download]\nparallel=0\n") << 3 << true;
    QTest::newRow("too many") << QByteArray("[download]\nparallel=9\n") << 3 << true;
    QTest::newRow("negative") << QByteArray("[download]\nparallel=-2\n") << 3 << true;
    QTest::newRow("a word") << QByteArray("[download]\nparallel=many\n") << 3 << true;
}

void TestHostSettings::parallel()
{
    QFETCH(QByteArray, content);
    QFETCH(int, parallel);
    QFETCH(bool, warned);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("service.ini"));
    QStringList caught;
    const HostSettings settings = settingsOf(path, true, content, &caught);

    QCOMPARE(settings.parallel, parallel);
    const QString value = QString::fromUtf8(content.mid(content.indexOf('=') + 1).trimmed());
    const QStringList expected = warned ? QStringList(path
                                                      + QStringLiteral(": download/parallel=%1 is not a whole number "
                                                                       "from %2 to %3; 3 is used")
                                                            .arg(value)
                                                            .arg(MinParallelDownloads)
                                                            .arg(MaxParallelDownloads))
                                        : QStringList();
    QCOMPARE(caught, expected);
}

QTEST_APPLESS_MAIN(TestHostSettings)
#include "tst_hostsettings.moc"
