// SPDX-License-Identifier: MIT
// The service over TLS: searches and downloads in both qualities, a resumed and a retried transfer,
// against the stand-in's authority named by caFile; and a certificate that fails its check (another
// name, expired, self-signed, of an authority not trusted) fails the search as an unreachable
// service, with the fault in the tool tip, and a download's song at once, not tried again.
#include "app/mainwindow.h"
#include "download/downloadfiles.h"
#include "service/hostsettings.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/songoutcome.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSslError>
#include <QTest>

using standin::Certificate;
using standin::Fault;
using standin::faultId;

namespace {
constexpr int TimeoutMs = 30000;
const QString Folder = QStringLiteral("./Miusc/");
// Qt's code for a chain that ends at no authority it trusts.
constexpr auto UntrustedAuthority = QSslError::SslError(11);

QAbstractItemModel *shownModel(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView")->model();
}

QLabel *line(MainWindow *window)
{
    return AppFixture::widget<QLabel>(window, "label_errorTip");
}

QString buttonText(MainWindow *window)
{
    return AppFixture::widget<QPushButton>(window, "pushButton")->text();
}

// Lists the song alone; returns its record.
ItemData listSong(MainWindow *window, std::int64_t songId)
{
    AppFixture::search(window, QStringLiteral("song-%1").arg(songId));
    return shownModel(window)->rowCount() == 1 ? AppFixture::listedSong(window) : ItemData();
}

// Selects the listed song and presses "下载" in the quality.
void download(MainWindow *window, bool highQuality)
{
    QAbstractItemModel *model = shownModel(window);
    auto *view = AppFixture::widget<QListView>(window, "listView");
    view->selectionModel()->select(model->index(0, 0), QItemSelectionModel::ClearAndSelect);
    AppFixture::widget<QCheckBox>(window, "checkBox")->setChecked(highQuality);
    QTest::mouseClick(AppFixture::widget<QPushButton>(window, "pushButton"), Qt::LeftButton);
}

// The song's redirect, link and audio requests; the lyrics, detail and cover asked beside them go
// their own way (tst_songextras).
QStringList targets(const AppFixture &fx)
{
    QStringList seen;
    for (const standin::RecordedRequest &request : fx.requests()) {
        if (request.target.rfind("/api/song/", 0) != 0 && request.target.rfind("/cover/", 0) != 0)
            seen << QString::fromStdString(request.method + " " + request.target).section(QLatin1Char('?'), 0, 0);
    }
    return seen;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void addCertificateRows()
{
    QTest::addColumn<int>("certificate");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<int>("fault"); // the QSslError the tool tip names
    QTest::newRow("another name") << int(Certificate::OtherName) << true << int(QSslError::HostNameMismatch);
    QTest::newRow("expired") << int(Certificate::Expired) << true << int(QSslError::CertificateExpired);
    QTest::newRow("self-signed") << int(Certificate::SelfSigned) << false << int(QSslError::SelfSignedCertificate);
    QTest::newRow("an authority not trusted") << int(Certificate::Good) << false << int(UntrustedAuthority);
}
} // namespace

class TestTls : public QObject
{
    Q_OBJECT

private slots:
    void searchOverTls();
    void downloadOverTls_data();
    void downloadOverTls();
    void certificateFailsTheSearch_data();
    void certificateFailsTheSearch();
    void certificateFailsTheSong_data();
    void certificateFailsTheSong();
};

void TestTls::searchOverTls()
{
    AppFixture fx(Certificate::Good, true);
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), QStringLiteral("a"));
    QVERIFY(shownModel(window.get())->rowCount() > 0);
    QCOMPARE(line(window.get())->text(), QString());
    QCOMPARE(fx.requests(QStringLiteral("/api/search/get/web")).size(), 1);
    QVERIFY(fx.server().tlsHandshakes() >= 1);
}

void TestTls::downloadOverTls_data()
{
    QTest::addColumn<qint64>("songId");
    QTest::addColumn<bool>("highQuality");
    QTest::addColumn<QStringList>("asked"); // after the search, in order
    const qint64 song = 186016;
    QTest::newRow("normal quality") << song << false
                                    << QStringList{"HEAD /song/media/outer/url", "GET /audio/186016.mp3"};
    QTest::newRow("high quality") << song << true << QStringList{"POST /api.php", "GET /audio/hq/186016.mp3"};
    // The first answer is reset at 40 %; the rest comes by Range over a new TLS connection.
    const qint64 cut = faultId(standin::AudioFaultBase, Fault::Cut, 40);
    QTest::newRow("resumed") << cut << false
                             << QStringList{"HEAD /song/media/outer/url", QStringLiteral("GET /audio/%1.mp3").arg(cut),
                                            "HEAD /song/media/outer/url", QStringLiteral("GET /audio/%1.mp3").arg(cut)};
    const qint64 busy = faultId(standin::AudioFaultBase, Fault::Unavailable, 1);
    QTest::newRow("retried after a 503") << busy << true
                                         << QStringList{"POST /api.php", QStringLiteral("GET /audio/hq/%1.mp3").arg(busy),
                                                        "POST /api.php", QStringLiteral("GET /audio/hq/%1.mp3").arg(busy)};
}

void TestTls::downloadOverTls()
{
    QFETCH(qint64, songId);
    QFETCH(bool, highQuality);
    QFETCH(QStringList, asked);
    AppFixture fx(Certificate::Good, true, 500);
    auto window = fx.makeWindow();
    const ItemData song = listSong(window.get(), songId);
    QVERIFY(!song.id.isEmpty());
    fx.server().clearRequests();
    download(window.get(), highQuality);
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), QStringLiteral("下载"), TimeoutMs);

    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, song, highQuality)), outcomeName(SongOutcome::Saved));
    QCOMPARE(targets(fx), asked);
    if (asked.size() == 4 && asked.last().startsWith(QLatin1String("GET /audio/")) && !highQuality) {
        const QVector<standin::RecordedRequest> gets = fx.requests(QStringLiteral("/audio/"));
        QCOMPARE(gets.last().header("Range"), std::string("bytes=4096-"));
    }
}

void TestTls::certificateFailsTheSearch_data()
{
    addCertificateRows();
}

void TestTls::certificateFailsTheSearch()
{
    QFETCH(int, certificate);
    QFETCH(bool, trusted);
    QFETCH(int, fault);
    AppFixture fx(Certificate(certificate), trusted);
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), QStringLiteral("a"));
    QTRY_COMPARE_WITH_TIMEOUT(line(window.get())->text(), QStringLiteral("无法连接音乐服务"), TimeoutMs);
    QCOMPARE(shownModel(window.get())->rowCount(), 0);
    const QString tip = line(window.get())->toolTip();
    const QString named = QSslError(QSslError::SslError(fault)).errorString();
    QVERIFY2(tip.startsWith(QStringLiteral("无法连接音乐服务 ") + hostSettings().serviceHost) && tip.contains(named),
             qPrintable(tip + QStringLiteral(" / ") + named));
    // The handshake was refused: no request of the program reached the service.
    QVERIFY(fx.server().tlsHandshakes() >= 1);
    QCOMPARE(fx.requests().size(), 0);
}

void TestTls::certificateFailsTheSong_data()
{
    addCertificateRows();
}

void TestTls::certificateFailsTheSong()
{
    QFETCH(int, certificate);
    QFETCH(bool, trusted);
    AppFixture fx(Certificate::Good, true, 500);
    auto window = fx.makeWindow();
    const std::int64_t songId = 186016;
    const ItemData song = listSong(window.get(), songId);
    QVERIFY(!song.id.isEmpty());
    // The service's certificate is replaced under the running window; the list stays.
    QVERIFY(fx.server().showCertificate(Certificate(certificate)));
    HostSettings settings = hostSettings();
    if (!trusted)
        settings.caFile.clear();
    // The song's own attempt alone: no lyrics or detail asked beside it.
    settings.cover = false;
    settings.lyrics = false;
    setHostSettings(settings);
    fx.server().clearRequests();
    const int handshakesBefore = fx.server().tlsHandshakes();

    download(window.get(), false);
    QTRY_COMPARE_WITH_TIMEOUT(shownModel(window.get())->index(0, 0).data(FailureRole).toString(),
                              QStringLiteral("证书无效"), TimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), QStringLiteral("下载"), TimeoutMs);
    // One attempt, refused at its handshake; no retry and no outage pause.
    QCOMPARE(fx.server().tlsHandshakes() - handshakesBefore, 1);
    QCOMPARE(fx.requests(QStringLiteral("/song/media/outer/url")).size(), 0);
    QCOMPARE(fileBytes(Folder + QStringLiteral("log.txt")), failureLogLine(song.name));
    QVERIFY(line(window.get())->text() != QStringLiteral("无法连接音乐服务，恢复后继续下载"));

    // In high quality the link proxy's certificate fails the song the same way.
    download(window.get(), true);
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), QStringLiteral("下载"), TimeoutMs);
    QCOMPARE(shownModel(window.get())->index(0, 0).data(FailureRole).toString(), QStringLiteral("证书无效"));
    QCOMPARE(fx.server().tlsHandshakes() - handshakesBefore, 2);
    QCOMPARE(fx.requests(QStringLiteral("/api.php")).size(), 0);
    QCOMPARE(fileBytes(Folder + QStringLiteral("log.txt")), failureLogLine(song.name).repeated(2));
}

QTEST_MAIN(TestTls)
#include "tst_tls.moc"
