// SPDX-License-Identifier: MIT
// service.ini as start-up reads it: numbers within their ranges are taken; a number outside, or a
// value that is no whole number, keeps the default and says so in one warning line. The hosts'
// schemes choose the addresses' own, and a scheme other than http or https keeps the default.
#include "service/hostsettings.h"

#include "download/hqlink.h"
#include "service/serviceaddress.h"

#include <QNetworkRequest>
#include <QUrl>

#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {
// Points at a local list of readSettings while it reads one file and is null otherwise, so it must
// be reset before that list goes away.
QStringList *caughtWarnings = nullptr;

// Stands in for Qt's message handler while a file is read. Warnings go to the list; messages of
// any other type are dropped, so a debug line can neither count as a warning nor fail a row.
void catchWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg && caughtWarnings)
        caughtWarnings->append(text);
}
} // namespace

// Each test is a pair of slots: the one ending in _data fills a table, and QTest then runs its
// partner once for each row. All pairs but addresses() write the row's content to a file through
// readSettings() and compare the struct that comes back; addresses() sets the process-wide
// settings instead.
class TestHostSettings : public QObject
{
    Q_OBJECT

private slots:
    void numbers_data();
    void numbers();
    void parallel_data();
    void parallel();
    void coverAndLyrics_data();
    void coverAndLyrics();
    void hosts_data();
    void hosts();
    void addresses_data();
    void addresses();
    void networkKeys_data();
    void networkKeys();
};

namespace {
// The settings the content gives, and the warnings said meanwhile, each after the file's path and ": ".
// No content: no file at all.
HostSettings readSettings(const std::optional<QByteArray> &content, QStringList *warnings)
{
    // A fresh directory for each call, removed with its contents on return, so no row can read the
    // file of another. Without content the path names a file that does not exist.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("service.ini"));
    QFile file(path);
    // With no content the test stops at the first operand and the file is not even created. A
    // short write ends the program just as a failed open does; QVERIFY is no choice here, as it
    // returns without a value and this function has to return one.
    if (content && (!file.open(QIODevice::WriteOnly) || file.write(*content) != content->size()))
        qFatal("cannot write %s", qPrintable(path));
    // The written bytes may still sit in QFile's buffer; closing puts them on disk before
    // fromFile() opens the same path.
    file.close();
    QStringList caught;
    caughtWarnings = &caught;
    // The handler holds for the whole process, so it is swapped in around this one call, after the
    // list is in place. The previous one comes back right after, or later messages of the test run
    // would vanish in catchWarning().
    const QtMessageHandler previous = qInstallMessageHandler(catchWarning);
    const HostSettings settings = HostSettings::fromFile(path);
    qInstallMessageHandler(previous);
    caughtWarnings = nullptr;
    // The directory's name differs on each run, so the prefix has to go before texts can be
    // compared. With the path /tmp/x/service.ini, 18 characters long, the text is kept from
    // position 20 on, past the colon and the blank.
    for (const QString &warning : caught)
        warnings->append(warning.mid(path.size() + 2));
    return settings;
}
} // namespace

// The expected host stands without its scheme, which shows in the TLS flag beside it. Values must
// follow the order and types of the columns; a plain literal is fine for a QString column, as
// QTest turns it into one.
void TestHostSettings::hosts_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("serviceHost");
    QTest::addColumn<bool>("serviceTls");
    QTest::addColumn<QString>("proxyHost");
    QTest::addColumn<bool>("proxyTls");
    QTest::addColumn<int>("warnings");

    // The two defaults, spelled out here so that a changed default fails the rows that fall back
    // on it.
    const QString service = QStringLiteral("127.0.0.1:18080");
    const QString proxy = QStringLiteral("127.0.0.1:18081");
    QTest::newRow("none given") << QByteArray("[hosts]\n") << service << false << proxy << false << 0;
    QTest::newRow("bare hosts as shipped") << QByteArray("[hosts]\nservice=127.0.0.1:18080\nproxy=127.0.0.1:18081\n")
                                           << service << false << proxy << false << 0;
    QTest::newRow("http named") << QByteArray("[hosts]\nservice=http://music.test:8080\nproxy=http://links.test\n")
                                << "music.test:8080" << false << "links.test" << false << 0;
    QTest::newRow("https for both") << QByteArray("[hosts]\nservice=https://music.test\nproxy=https://links.test:8443\n")
                                    << "music.test" << true << "links.test:8443" << true << 0;
    QTest::newRow("https for one") << QByteArray("[hosts]\nservice=HTTPS://music.test:4443/\n") << "music.test:4443"
                                   << true << proxy << false << 0;
    // A bad value costs its own key and no other: the service falls back with one warning, while
    // the proxy in the same file is still taken with its https.
    QTest::newRow("another scheme") << QByteArray("[hosts]\nservice=ftp://music.test\nproxy=https://links.test\n")
                                    << service << false << "links.test" << true << 1;
    // Host and flag fall back together. Were the scheme kept alone, the default host would be
    // asked over TLS.
    QTest::newRow("no host after the scheme") << QByteArray("[hosts]\nproxy=https://\n") << service << false << proxy
                                              << false << 1;
    // The slash alone passed above, but anything after it makes the whole value wrong, and its
    // https is not kept either.
    QTest::newRow("a path after the host") << QByteArray("[hosts]\nservice=https://music.test/api\n") << service
                                           << false << proxy << false << 1;
}

void TestHostSettings::hosts()
{
    QFETCH(QByteArray, content);
    QStringList warnings;
    const HostSettings settings = readSettings(content, &warnings);
    // QTEST compares with the column of the given name in the current row, so the expected values
    // need no QFETCH. Both sides must have the same type, hence the int() around the list's size
    // below.
    QTEST(settings.serviceHost, "serviceHost");
    QTEST(settings.serviceTls, "serviceTls");
    QTEST(settings.proxyHost, "proxyHost");
    QTEST(settings.proxyTls, "proxyTls");
    QTEST(int(warnings.size()), "warnings");
    // The key at the start and the fallback at the end are fixed; the wording between them may
    // change without failing this test. A mismatch prints the whole warning.
    for (const QString &warning : warnings)
        QVERIFY2(warning.startsWith(QLatin1String("hosts/")) && warning.endsWith(QLatin1String(" is used")),
                 qPrintable(warning));
}

void TestHostSettings::addresses_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("root");
    // Without a scheme every address is as it always was; the song page is always https.
    QTest::newRow("plain") << false << QStringLiteral("http://");
    QTest::newRow("tls") << true << QStringLiteral("https://");
}

void TestHostSettings::addresses()
{
    QFETCH(bool, tls);
    QFETCH(QString, root);
    // A copy, not a reference, so it keeps the old values through the setHostSettings() below and
    // can be put back at the end.
    const HostSettings saved = hostSettings();
    HostSettings settings;
    // Two different hosts, each with a port, so an address built from the wrong one of them, or
    // without its port, shows up in the comparisons.
    settings.serviceHost = QStringLiteral("music.test:8443");
    settings.proxyHost = QStringLiteral("links.test:9443");
    settings.serviceTls = tls;
    settings.proxyTls = tls;
    // The address functions take no settings as arguments; they work from the process-wide ones,
    // so this has to come before the first of them is called.
    setHostSettings(settings);

    // The blank in the search text must arrive percent-encoded: "a b" becomes s=a%20b.
    QCOMPARE(songSearchAddress(QStringLiteral("a b"), 1, 30, 30),
             root + "music.test:8443/api/search/get/web?csrf_token=hlpretag=&hlposttag=&s=a%20b&type=1&offset=30&total=true&limit=30");
    QCOMPARE(playlistDetailAddress(QStringLiteral("42")), root + "music.test:8443/api/playlist/detail?id=42&updateTime=-1");
    QCOMPARE(mediaRedirectAddress(QStringLiteral("7")), root + "music.test:8443/song/media/outer/url?id=7.mp3");
    QCOMPARE(notFoundPageAddress(), root + "music.test:8443/404");
    QCOMPARE(songPageAddress(QStringLiteral("7")), QStringLiteral("https://music.test:8443/#/song?id=7"));
    const QNetworkRequest link = hqLinkRequest();
    QCOMPARE(link.url().toString(), root + "links.test:9443/api.php?");
    // Origin carries the scheme and the host but no path, so it changes with the flag. Host is the
    // bare host and port, the same in both rows.
    QCOMPARE(link.rawHeader("Origin"), (root + "links.test:9443").toUtf8());
    QCOMPARE(link.rawHeader("Host"), QByteArray("links.test:9443"));
    setHostSettings(saved);
}

// The mode travels as an int, so the enum needs no metatype declaration to be a column.
void TestHostSettings::networkKeys_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<int>("warnings");

    const int system = int(HttpProxyMode::System);
    const int none = int(HttpProxyMode::None);
    const int named = int(HttpProxyMode::Named);
    QTest::newRow("defaults") << QByteArray("[network]\n") << QString() << system << QString() << 0;
    QTest::newRow("an authority file") << QByteArray("[network]\ncaFile=/etc/quavel/ca.pem\n") << "/etc/quavel/ca.pem"
                                       << system << QString() << 0;
    QTest::newRow("no proxy") << QByteArray("[network]\nproxy=none\n") << QString() << none << QString() << 0;
    QTest::newRow("a proxy named") << QByteArray("[network]\nproxy=http://127.0.0.1:3128\n") << QString() << named
                                   << "127.0.0.1:3128" << 0;
    // The port is required in this key. A value refused here leaves the mode at System and the
    // proxy text empty, not half set.
    QTest::newRow("a proxy without port") << QByteArray("[network]\nproxy=http://cache.test\n") << QString() << system
                                          << QString() << 1;
    QTest::newRow("a proxy of another kind") << QByteArray("[network]\nproxy=socks5://127.0.0.1:1080\n") << QString()
                                             << system << QString() << 1;
    // Unlike the two hosts, which may stand bare, a proxy has to name its scheme, even when host
    // and port are in order.
    QTest::newRow("a proxy without scheme") << QByteArray("[network]\nproxy=127.0.0.1:3128\n") << QString() << system
                                            << QString() << 1;
}

void TestHostSettings::networkKeys()
{
    QFETCH(QByteArray, content);
    QStringList warnings;
    const HostSettings settings = readSettings(content, &warnings);
    QTEST(settings.caFile, "caFile");
    QTEST(int(settings.httpProxyMode), "mode");
    QTEST(settings.httpProxy, "proxy");
    QTEST(int(warnings.size()), "warnings");
    // The rows that expect a warning all have a wrong proxy, so any other key in a warning's text
    // is a failure.
    for (const QString &warning : warnings)
        QVERIFY2(warning.startsWith(QLatin1String("network/proxy=")), qPrintable(warning));
}

// The three numbers of a row are the stall time-out, the retry wait and the outage wait, in that
// order. A row whose file leaves a key out expects the default there: 30000, 1000 or 5000.
void TestHostSettings::numbers_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("stallTimeoutMs");
    QTest::addColumn<int>("retryWaitMs");
    QTest::addColumn<int>("outageWaitMs");
    QTest::addColumn<QStringList>("warnings"); // after the file's path and ": "

    // Builds the exact text expected. The limits come from the header's constants, but the
    // fallback is passed as a number, so a changed default is noticed here.
    const auto warning = [](const char *key, const char *value, int least, int most, int fallback) {
        // The first arg() fills %1 and %2 in one pass, so a percent sign in the value could not be
        // taken for a place marker. Each later arg() fills the lowest marker left: %3, %4, then
        // %5.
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

    // A missing file is no error: all defaults, and no warning. The next row shows the same for a
    // file that lacks the keys; a warning needs a value that is there and wrong.
    QTest::newRow("no file") << false << QByteArray() << 30000 << 1000 << 5000 << QStringList();
    QTest::newRow("no keys") << true << QByteArray("[hosts]\nservice=127.0.0.2:9000\n") << 30000 << 1000 << 5000 << QStringList();
    QTest::newRow("within") << true << QByteArray("[network]\nstallTimeoutMs=5000\n[download]\nretryWaitMs=250\n")
                            << 5000 << 250 << 5000 << QStringList();
    // Both ends belong to the range. Zero is a proper retry wait, while the same zero is refused
    // for the time-out further down.
    QTest::newRow("the low ends") << true << QByteArray("[network]\nstallTimeoutMs=1000\n[download]\nretryWaitMs=0\n")
                                  << 1000 << 0 << 5000 << QStringList();
    QTest::newRow("the high ends") << true
                                   << QByteArray("[network]\nstallTimeoutMs=600000\n[download]\nretryWaitMs=30000\n")
                                   << 600000 << 30000 << 5000 << QStringList();
    // One below the low end, and 600001 further down is one above the high end, so a limit moved
    // by a single millisecond fails a row.
    QTest::newRow("time-out too short") << true << QByteArray("[network]\nstallTimeoutMs=999\n") << 30000 << 1000
                                        << 5000 << QStringList({stall("999")});
    QTest::newRow("time-out zero") << true << QByteArray("[network]\nstallTimeoutMs=0\n") << 30000 << 1000
                                   << 5000 << QStringList({stall("0")});
    QTest::newRow("time-out too long") << true << QByteArray("[network]\nstallTimeoutMs=600001\n") << 30000 << 1000
                                       << 5000 << QStringList({stall("600001")});
    // The number itself fits in an int, whose largest value is 2147483647, but doubled twice it
    // would be 2400000000 and overflow. The range refuses it before anything is reckoned with it.
    QTest::newRow("wait beyond an int's doubling") << true << QByteArray("[download]\nretryWaitMs=600000000\n")
                                                   << 30000 << 1000 << 5000 << QStringList({retry("600000000")});
    // More than 18446744073709551615, the largest 64-bit number, so no integer conversion can hold
    // it. The warning must show the digits as the file has them, not a clipped number.
    QTest::newRow("wait beyond 64 bits") << true << QByteArray("[download]\nretryWaitMs=99999999999999999999\n")
                                         << 30000 << 1000 << 5000 << QStringList({retry("99999999999999999999")});
    QTest::newRow("wait negative") << true << QByteArray("[download]\nretryWaitMs=-1\n") << 30000 << 1000
                                   << 5000 << QStringList({retry("-1")});
    QTest::newRow("time-out a word") << true << QByteArray("[network]\nstallTimeoutMs=soon\n") << 30000 << 1000
                                     << 5000 << QStringList({stall("soon")});
    QTest::newRow("wait a fraction") << true << QByteArray("[download]\nretryWaitMs=1.5\n") << 30000 << 1000
                                     << 5000 << QStringList({retry("1.5")});
    // The leading 500 would be within the range, but the value is not read up to the first letter;
    // all of it must be a number.
    QTest::newRow("wait with its unit") << true << QByteArray("[download]\nretryWaitMs=500ms\n") << 30000 << 1000
                                        << 5000 << QStringList({retry("500ms")});
    // QSettings splits an unquoted INI value at its commas into a list, so such a value does not
    // arrive as one string. The warning is still expected to show 1,000 whole.
    QTest::newRow("wait with a thousands comma") << true << QByteArray("[download]\nretryWaitMs=1,000\n") << 30000
                                                 << 1000 << 5000 << QStringList({retry("1,000")});
    // A key with nothing after its equals sign counts as given and wrong, unlike a key left out,
    // and the warning has nothing between "=" and " is not".
    QTest::newRow("time-out empty") << true << QByteArray("[network]\nstallTimeoutMs=\n") << 30000 << 1000
                                    << 5000 << QStringList({stall("")});
    // The lists are compared in order, so the time-out's warning must come before that of the
    // retry wait.
    QTest::newRow("both wrong, each said")
        << true << QByteArray("[network]\nstallTimeoutMs=-5\n[download]\nretryWaitMs=forever\n") << 30000 << 1000
        << 5000 << QStringList({stall("-5"), retry("forever")});
    QTest::newRow("one wrong, the other taken")
        << true << QByteArray("[network]\nstallTimeoutMs=2000\n[download]\nretryWaitMs=90000\n") << 2000 << 1000
        << 5000 << QStringList({retry("90000")});
    QTest::newRow("outage wait within") << true << QByteArray("[download]\noutageWaitMs=250\n") << 30000 << 1000
                                        << 250 << QStringList();
    // The outage wait runs from 10 to 60000, both included. Unlike the retry wait it may not be
    // zero: 9 is refused below.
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

    QStringList caught;
    // The explicit optional gives both branches one type; a QByteArray and nullopt have none in
    // common. An absent file is thus kept apart from an empty one.
    const HostSettings settings = readSettings(present ? std::optional<QByteArray>(content) : std::nullopt, &caught);
    QCOMPARE(settings.stallTimeoutMs, stallTimeoutMs);
    QCOMPARE(settings.retryWaitMs, retryWaitMs);
    QCOMPARE(settings.outageWaitMs, outageWaitMs);
    // Compares number, order and full text of the warnings at once, so an unexpected warning fails
    // the row too.
    QCOMPARE(caught, warnings);
}

// The range is 1 to 8 with 3 as the default, and 0 and 9 are the values just outside. A flag is
// enough for the warning, since parallel() builds the text from the row's content.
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
    QStringList caught;
    const HostSettings settings = readSettings(content, &caught);

    QCOMPARE(settings.parallel, parallel);
    // Takes what follows the first equals sign, less the line end: "[download]\nparallel=9\n"
    // gives 9. A row that expects a warning must therefore hold one key. The first row yields 20,
    // the retry wait, which goes unused because it expects none.
    const QString value = QString::fromUtf8(content.mid(content.indexOf('=') + 1).trimmed());
    const QStringList expected = warned ? QStringList(QStringLiteral("download/parallel=%1 is not a whole number "
                                                                     "from %2 to %3; 3 is used")
                                                          .arg(value)
                                                          .arg(MinParallelDownloads)
                                                          .arg(MaxParallelDownloads))
                                        : QStringList();
    QCOMPARE(caught, expected);
}

// Both switches are on by default, so the rows with false are the ones that show a key being read,
// each without touching the other.
void TestHostSettings::coverAndLyrics_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<bool>("lyrics");
    QTest::newRow("no keys") << QByteArray("[download]\nparallel=2\n") << true << true;
    QTest::newRow("cover off") << QByteArray("[download]\ncover=false\n") << false << true;
    QTest::newRow("lyrics off") << QByteArray("[download]\nlyrics=false\n") << true << false;
    QTest::newRow("both off") << QByteArray("[download]\ncover=false\nlyrics=false\n") << false << false;
    QTest::newRow("both on") << QByteArray("[download]\ncover=true\nlyrics=true\n") << true << true;
    // Not under [download]: the defaults.
    QTest::newRow("another section") << QByteArray("[network]\ncover=false\nlyrics=false\n") << true << true;
}

void TestHostSettings::coverAndLyrics()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, cover);
    QFETCH(bool, lyrics);
    QStringList caught;
    const HostSettings settings = readSettings(content, &caught);

    QCOMPARE(settings.cover, cover);
    QCOMPARE(settings.lyrics, lyrics);
    // A key in the wrong section is passed over in silence, so even the last row expects no
    // warning.
    QCOMPARE(caught, QStringList());
}

// Runs without an application object, as nothing here needs an event loop. The moc file is
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestHostSettings)
#include "tst_hostsettings.moc"
