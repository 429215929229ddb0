// SPDX-License-Identifier: MIT
// The proxy every request goes through: the one [network] proxy names, the environment's
// (http_proxy, https_proxy, no_proxy) by default, none for "none", and never one for this machine
// itself. The service is named 0.0.0.0, which is not a loopback name but which this machine
// answers itself, so that the traffic stays local whether or not a proxy carries it.
#include "app/mainwindow.h"
#include "service/hostsettings.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/forwardproxy.h"
#include "support/songoutcome.h"

#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSslError>
#include <QTest>

namespace {
constexpr int TimeoutMs = 30000;
const QString Folder = QStringLiteral("./Miusc/");
const QString Unreachable = QStringLiteral("无法连接音乐服务");

QAbstractItemModel *shownModel(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView")->model();
}

QLabel *line(MainWindow *window)
{
    return AppFixture::widget<QLabel>(window, "label_errorTip");
}

// Both hosts named as not this machine; the stand-in still answers on their ports.
void nameHostsAway(AppFixture &fx)
{
    HostSettings settings = hostSettings();
    settings.serviceHost = QStringLiteral("0.0.0.0:%1").arg(fx.server().servicePort());
    settings.proxyHost = QStringLiteral("0.0.0.0:%1").arg(fx.server().proxyPort());
    setHostSettings(settings);
}

void useProxySetting(HttpProxyMode mode, const QString &hostAndPort = QString())
{
    HostSettings settings = hostSettings();
    settings.httpProxyMode = mode;
    settings.httpProxy = hostAndPort;
    setHostSettings(settings);
}

void setEnvironmentProxy(const QByteArray &address, const QByteArray &noProxy = QByteArray())
{
    qputenv("http_proxy", address);
    qputenv("https_proxy", address);
    qputenv("no_proxy", noProxy);
}


void downloadListed(MainWindow *window, bool highQuality)
{
    auto *view = AppFixture::widget<QListView>(window, "listView");
    view->selectionModel()->select(shownModel(window)->index(0, 0), QItemSelectionModel::ClearAndSelect);
    AppFixture::widget<QCheckBox>(window, "checkBox")->setChecked(highQuality);
    QTest::mouseClick(AppFixture::widget<QPushButton>(window, "pushButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(AppFixture::widget<QPushButton>(window, "pushButton")->text(), QStringLiteral("下载"),
                              TimeoutMs);
}
} // namespace

class TestProxy : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void namedProxyCarriesEveryRequest();
    void environmentProxy_data();
    void environmentProxy();
    void refusingProxyIsUnreachable();
    void tlsGoesThroughATunnel();
};

void TestProxy::cleanup()
{
    setEnvironmentProxy(QByteArray());
}

void TestProxy::namedProxyCarriesEveryRequest()
{
    ForwardProxy proxy;
    AppFixture fx;
    nameHostsAway(fx);
    setEnvironmentProxy(QByteArray());
    useProxySetting(HttpProxyMode::Named, QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    auto window = fx.makeWindow();
    const std::int64_t songId = 186016;
    AppFixture::search(window.get(), QStringLiteral("song-%1").arg(songId));
    QCOMPARE(shownModel(window.get())->rowCount(), 1);
    const ItemData song = AppFixture::listedSong(window.get());
    downloadListed(window.get(), false);
    downloadListed(window.get(), true);
    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, song, false)), outcomeName(SongOutcome::Saved));
    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, song, true)), outcomeName(SongOutcome::Saved));

    const QString service = QStringLiteral("http://0.0.0.0:%1").arg(fx.server().servicePort());
    standin::SongRecord record;
    QVERIFY(fx.server().findSong(songId, &record) && !record.cover.empty());
    QStringList expected{
        QStringLiteral("GET %1/api/search/get/web").arg(service),
        QStringLiteral("HEAD %1/song/media/outer/url").arg(service),
        QStringLiteral("GET %1/audio/%2.mp3").arg(service).arg(songId),
        QStringLiteral("POST http://0.0.0.0:%1/api.php").arg(fx.server().proxyPort()),
        // The link proxy's answer names 127.0.0.1: the high-quality audio comes direct.
        // The lyrics and the cover beside each download.
        QStringLiteral("GET %1/api/song/lyric").arg(service),
        QStringLiteral("GET %1/cover/%2").arg(service, QString::fromStdString(record.cover)),
    };
    QStringList carried;
    for (const QString &requestLine : proxy.requestLines())
        carried << requestLine.section(QLatin1Char('?'), 0, 0);
    // The suggestions of the typed text go the same way as the search; the lyrics and the
    // redirect are asked at the same time.
    carried.removeDuplicates();
    carried.sort();
    expected.sort();
    QCOMPARE(carried, expected);
    QCOMPARE(fx.requests(QStringLiteral("/audio/hq/")).size(), 1);
}

void TestProxy::environmentProxy_data()
{
    QTest::addColumn<bool>("away");         // the service named 0.0.0.0, else 127.0.0.1
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("noProxy");
    QTest::addColumn<bool>("carried");
    const int system = int(HttpProxyMode::System);
    QTest::newRow("the desktop's proxy") << true << system << QByteArray() << true;
    QTest::newRow("a loopback service goes direct") << false << system << QByteArray() << false;
    QTest::newRow("no_proxy names it") << true << system << QByteArray("0.0.0.0") << false;
    QTest::newRow("proxy=none") << true << int(HttpProxyMode::None) << QByteArray() << false;
}

void TestProxy::environmentProxy()
{
    QFETCH(bool, away);
    QFETCH(int, mode);
    QFETCH(QByteArray, noProxy);
    QFETCH(bool, carried);
    ForwardProxy proxy;
    AppFixture fx;
    if (away)
        nameHostsAway(fx);
    useProxySetting(HttpProxyMode(mode));
    // Read when each request asks for its proxy, as the desktop's settings are.
    setEnvironmentProxy(proxy.address().toLatin1(), noProxy);
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), QStringLiteral("a"));
    QVERIFY(shownModel(window.get())->rowCount() > 0);
    QCOMPARE(fx.requests(QStringLiteral("/api/search/get/web")).size(), 1);
    QStringList searches = proxy.requestLines().filter(QStringLiteral("/api/search/get/web?"));
    QCOMPARE(searches.size(), carried ? 1 : 0);
}

void TestProxy::refusingProxyIsUnreachable()
{
    AppFixture fx;
    nameHostsAway(fx);
    const QString refusing = QStringLiteral("127.0.0.1:%1").arg(closedPort());
    useProxySetting(HttpProxyMode::Named, refusing);
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), QStringLiteral("a"));
    QTRY_COMPARE_WITH_TIMEOUT(line(window.get())->text(), Unreachable, TimeoutMs);
    const QString tip = line(window.get())->toolTip();
    QVERIFY2(tip.startsWith(Unreachable + QLatin1Char(' ') + hostSettings().serviceHost) && tip.contains(refusing),
             qPrintable(tip));
    QCOMPARE(fx.requests().size(), 0);
}

void TestProxy::tlsGoesThroughATunnel()
{
    ForwardProxy proxy;
    AppFixture fx(standin::Certificate::Good, true);
    nameHostsAway(fx);
    useProxySetting(HttpProxyMode::Named, QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), QStringLiteral("a"));
    // The tunnel reaches the service, whose certificate names 127.0.0.1, not 0.0.0.0: the check
    // holds through a proxy as it does without.
    QTRY_COMPARE_WITH_TIMEOUT(line(window.get())->text(), Unreachable, TimeoutMs);
    QVERIFY(line(window.get())->toolTip().contains(QSslError(QSslError::HostNameMismatch).errorString()));
    QVERIFY(proxy.requestLines().contains(QStringLiteral("CONNECT 0.0.0.0:%1").arg(fx.server().servicePort())));
    QVERIFY(fx.server().tlsHandshakes() >= 1);
}

QTEST_MAIN(TestProxy)
#include "tst_proxy.moc"
