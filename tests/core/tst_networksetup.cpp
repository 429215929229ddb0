// SPDX-License-Identifier: MIT
// Which proxy a request goes through: none for this machine, else the one [network] proxy names,
// none for "none", and by default the one the environment names, with its no_proxy.
#include "service/hostsettings.h"
#include "service/networksetup.h"
#include "service/serviceaddress.h"

#include <QNetworkRequest>
#include <QTest>
#include <QUrl>

class TestNetworkSetup : public QObject
{
    Q_OBJECT

private slots:
    void loopback_data();
    void loopback();
    void proxyChoice_data();
    void proxyChoice();
    void everyRequestTakesIt();
};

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
    settings.httpProxy = QStringLiteral("127.0.0.2:8080");
    setHostSettings(settings);

    SettingsProxyFactory factory;
    const QList<QNetworkProxy> proxies = factory.queryProxy(QNetworkProxyQuery(QUrl(url)));
    QVERIFY(!proxies.isEmpty());
    const QNetworkProxy &chosen = proxies.first();
    const QString shown = chosen.type() == QNetworkProxy::NoProxy
        ? QString()
        : chosen.hostName() + QLatin1Char(':') + QString::number(chosen.port());
    QCOMPARE(shown, proxy);
    if (!proxy.isEmpty())
        QCOMPARE(chosen.type(), QNetworkProxy::HttpProxy);
    setHostSettings(HostSettings());
}

void TestNetworkSetup::everyRequestTakesIt()
{
    qputenv("http_proxy", "");
    qputenv("https_proxy", "");
    HostSettings settings;
    settings.serviceHost = QStringLiteral("music.test");
    settings.httpProxyMode = HttpProxyMode::Named;
    settings.httpProxy = QStringLiteral("127.0.0.2:8080");
    setHostSettings(settings);
    // The factory is the program's own once the first request is made, for every manager.
    const QNetworkRequest request = answerRequest(songSearchAddress(QStringLiteral("x"), 1, 0, 30));
    QCOMPARE(proxyNameFor(request.url()), QStringLiteral("127.0.0.2:8080"));
    QCOMPARE(proxyNameFor(QUrl(QStringLiteral("http://127.0.0.1:18080/"))), QString());
    setHostSettings(HostSettings());
}

QTEST_APPLESS_MAIN(TestNetworkSetup)
#include "tst_networksetup.moc"
