// SPDX-License-Identifier: MIT
// Which proxy a request goes through: none for this machine, else the one [network] proxy names,
// none for "none", and by default the one the environment names, with its no_proxy.
#include "service/hostsettings.h"
#include "service/networksetup.h"
#include "service/serviceaddress.h"

#include <QNetworkRequest>
#include <QTest>
#include <QUrl>

namespace {
// HOST:PORT, empty for none.
QString shownProxy(const QNetworkProxy &proxy)
{
    // Only a proxy of type NoProxy shows as empty. A default-constructed QNetworkProxy is of
    // another type and shows as ":0", so an empty answer from the factory cannot pass for "no
    // proxy".
    return proxy.type() == QNetworkProxy::NoProxy ? QString()
                                                  : proxy.hostName() + QLatin1Char(':') + QString::number(proxy.port());
}

// Both spellings of each name, so that clearing them all leaves nothing of the machine's own proxy
// setup to decide a row.
const char *const ProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"};
} // namespace

// The tests share two things that outlive a single row: the process's environment and the
// process-wide settings. Each test that depends on them sets both before it asks for a proxy.
class TestNetworkSetup : public QObject
{
    Q_OBJECT

private slots:
    void loopback_data();
    void loopback();
    void proxyChoice_data();
    void proxyChoice();
    void everyRequestTakesIt();
    void environmentForms_data();
    void environmentForms();
};


void TestNetworkSetup::environmentForms_data()
{
    QTest::addColumn<QStringList>("environment"); // NAME=VALUE
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("proxy"); // HOST:PORT, empty for none

    const QString http = QStringLiteral("http://music.test/api");
    const QString https = QStringLiteral("https://music.test/api");
    QTest::newRow("upper case") << QStringList{"HTTP_PROXY=http://127.0.0.3:3128"} << http << "127.0.0.3:3128";
    // With both spellings set, the lower-case one wins.
    QTest::newRow("lower case first") << QStringList{"http_proxy=http://127.0.0.4:1", "HTTP_PROXY=http://127.0.0.3:2"}
                                      << http << "127.0.0.4:1";
    QTest::newRow("https's own") << QStringList{"http_proxy=http://127.0.0.4:1", "HTTPS_PROXY=http://127.0.0.5:2"}
                                 << https << "127.0.0.5:2";
    // The fallback goes one way: an https address may use http's proxy, but the next row shows an
    // http address going direct when only https has one.
    QTest::newRow("https falls back on http's") << QStringList{"HTTP_PROXY=http://127.0.0.4:1"} << https
                                                << "127.0.0.4:1";
    QTest::newRow("http ignores https's") << QStringList{"https_proxy=http://127.0.0.5:2"} << http << "";
    QTest::newRow("without scheme, port 8080") << QStringList{"http_proxy=cache.test"} << http << "cache.test:8080";
    // The list is split at commas and the blank after a comma does not count, so the second entry
    // matches music.test.
    QTest::newRow("NO_PROXY") << QStringList{"http_proxy=http://127.0.0.4:1", "NO_PROXY=elsewhere.test, music.test"}
                              << http << "";
    QTest::newRow("no_proxy by parent domain") << QStringList{"http_proxy=http://127.0.0.4:1", "no_proxy=.test"}
                                               << http << "";
    // The text music.test does end in usic.test, but the match has to begin at a dot or at the
    // start of the name, so the proxy stays in use.
    QTest::newRow("no_proxy of another") << QStringList{"http_proxy=http://127.0.0.4:1", "no_proxy=usic.test"}
                                         << http << "127.0.0.4:1";
    QTest::newRow("no_proxy for all") << QStringList{"http_proxy=http://127.0.0.4:1", "no_proxy=*"} << https << "";
}

void TestNetworkSetup::environmentForms()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, url);
    QFETCH(QString, proxy);
    for (const char *name : ProxyVariables)
        qunsetenv(name);
    // Splits at the first equals sign: the name is the part before it, the value all the rest, so
    // a value with an equals sign of its own would stay whole.
    for (const QString &setting : environment)
        qputenv(setting.section(QLatin1Char('='), 0, 0).toLatin1().constData(), setting.section(QLatin1Char('='), 1).toLatin1());
    // Default settings leave the mode at System, the one in which the environment decides.
    setHostSettings(HostSettings());
    SettingsProxyFactory factory;
    // value(0) gives a default-constructed proxy for an empty list instead of reading past its
    // end.
    const QNetworkProxy chosen = factory.queryProxy(QNetworkProxyQuery(QUrl(url))).value(0);
    // Cleared before the comparison, since a failing QCOMPARE returns at once and would leave this
    // row's variables to the tests that follow.
    for (const char *name : ProxyVariables)
        qunsetenv(name);
    const QString shown = shownProxy(chosen);
    QCOMPARE(shown, proxy);
}

void TestNetworkSetup::loopback_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
    QTest::newRow("elsewhere in 127/8") << "127.1.2.3" << true;
    QTest::newRow("::1") << "::1" << true;
    QTest::newRow("[::1]") << "[::1]" << true;
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("LocalHost") << "LocalHost" << true;
    QTest::newRow("a name under localhost") << "music.localhost" << true;
    QTest::newRow("a LAN address") << "192.168.1.2" << false;
    QTest::newRow("128.0.0.1") << "128.0.0.1" << false;
    QTest::newRow("a name") << "music.test" << false;
    QTest::newRow("a name that begins so") << "localhost.test" << false;
    QTest::newRow("nothing") << "" << false;
}

void TestNetworkSetup::loopback()
{
    QFETCH(QString, host);
    QTEST(isLoopbackHost(host), "loopback");
}

void TestNetworkSetup::proxyChoice_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("httpProxy"); // the environment's
    QTest::addColumn<QByteArray>("noProxy");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("proxy"); // HOST:PORT, empty for none

    const int system = int(HttpProxyMode::System);
    const int none = int(HttpProxyMode::None);
    const int named = int(HttpProxyMode::Named);
    const QByteArray env = "http://127.0.0.1:3128";
    QTest::newRow("the desktop's, for a name") << system << env << QByteArray() << "http://music.test/api" << "127.0.0.1:3128";
    QTest::newRow("the desktop's, for https") << system << env << QByteArray() << "https://music.test/api" << "127.0.0.1:3128";
    QTest::newRow("the desktop's, loopback goes direct") << system << env << QByteArray() << "http://127.0.0.1:18080/api" << "";
    QTest::newRow("the desktop's, localhost goes direct") << system << env << QByteArray() << "https://localhost:18080/" << "";
    QTest::newRow("the desktop's no_proxy") << system << env << QByteArray("music.test") << "http://music.test/api" << "";
    QTest::newRow("the desktop names none") << system << QByteArray() << QByteArray() << "http://music.test/api" << "";
    QTest::newRow("none") << none << env << QByteArray() << "http://music.test/api" << "";
    QTest::newRow("named") << named << QByteArray() << QByteArray() << "https://music.test/api" << "127.0.0.2:8080";
    QTest::newRow("named over the desktop's") << named << env << QByteArray() << "http://music.test/api" << "127.0.0.2:8080";
    QTest::newRow("named, loopback goes direct") << named << env << QByteArray() << "http://127.0.0.1:18080/api" << "";
}

void TestNetworkSetup::proxyChoice()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, httpProxy);
    QFETCH(QByteArray, noProxy);
    QFETCH(QString, url);
    QFETCH(QString, proxy);

    qputenv("http_proxy", httpProxy);
    qputenv("https_proxy", httpProxy);
    qputenv("no_proxy", noProxy);
    HostSettings settings;
    settings.httpProxyMode = HttpProxyMode(mode);
    // Filled in for every mode, so the rows for System and None also show that the text is ignored
    // unless the mode is Named.
    settings.httpProxy = QStringLiteral("127.0.0.2:8080");
    setHostSettings(settings);

    SettingsProxyFactory factory;
    const QList<QNetworkProxy> proxies = factory.queryProxy(QNetworkProxyQuery(QUrl(url)));
    // Has to come before first(), which must not be called on an empty list.
    QVERIFY(!proxies.isEmpty());
    const QNetworkProxy &chosen = proxies.first();
    const QString shown = shownProxy(chosen);
    QCOMPARE(shown, proxy);
    // shownProxy() gives host and port alone; the type is checked here so that a SOCKS proxy at
    // the same address would not pass.
    if (!proxy.isEmpty())
        QCOMPARE(chosen.type(), QNetworkProxy::HttpProxy);
    setHostSettings(HostSettings());
}

void TestNetworkSetup::everyRequestTakesIt()
{
    // With the environment's proxies empty, the address found below can come only from the
    // settings.
    qputenv("http_proxy", "");
    qputenv("https_proxy", "");
    HostSettings settings;
    settings.serviceHost = QStringLiteral("music.test");
    settings.httpProxyMode = HttpProxyMode::Named;
    settings.httpProxy = QStringLiteral("127.0.0.2:8080");
    setHostSettings(settings);
    // The factory is the program's own once the first request is made, for every manager.
    const QNetworkRequest request = answerRequest(songSearchAddress(QStringLiteral("x"), 1, 0, 30));
    // The request goes to music.test, set as the service host above, so the named proxy applies.
    // The loopback address after it takes the same path and must come back with none.
    QCOMPARE(proxyNameFor(request.url()), QStringLiteral("127.0.0.2:8080"));
    QCOMPARE(proxyNameFor(QUrl(QStringLiteral("http://127.0.0.1:18080/"))), QString());
    setHostSettings(HostSettings());
}

QTEST_APPLESS_MAIN(TestNetworkSetup)
#include "tst_networksetup.moc"
