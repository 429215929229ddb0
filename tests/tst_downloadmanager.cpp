// SPDX-License-Identifier: MIT
// The download manager on its own, without a window, against the stand-in: what it tells by its
// signals, keyed by song and quality, what it asks for and what it leaves in the folder.
#include "download/downloadfailure.h"
#include "download/downloadfiles.h"
#include "download/downloadmanager.h"
#include "download/hqlink.h"
#include "service/mediaredirect.h"
#include "service/serviceaddress.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/savedsong.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using standin::Fault;
using standin::faultId;

namespace {
constexpr int BatchTimeoutMs = 20000;
const QString Idle = QStringLiteral("下载");

DownloadTask taskOf(std::int64_t id, bool highQuality)
{
    DownloadTask task;
    task.id = QString::number(id);
    task.mediaUrl = serviceUrl(mediaRedirectAddress(task.id));
    task.name = QStringLiteral("Song ") + task.id;
    task.artistNames = QStringList(QStringLiteral("Artist"));
    task.artists = QStringLiteral("Artist");
    task.highQuality = highQuality;
    return task;
}

QByteArray audio(AppFixture &fx, std::int64_t id, bool highQuality)
{
    return QByteArray::fromStdString(fx.server().audioBytes(std::to_string(id), highQuality));
}

// Everything in the download folder, hidden files included, sorted.
QStringList savedFiles()
{
    QStringList files = QDir(QStringLiteral("Miusc")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    files.sort();
    return files;
}

QString savedFile(const DownloadTask &task)
{
    return QStringLiteral("Miusc/") + songFileName(task.artists, task.name, task.highQuality, QStringLiteral(".mp3"));
}

// The last value each key was given, by key: entries fetched at the same time tell theirs in any order.
QVector<QPair<QString, QVariant>> lastByKey(const QSignalSpy &spy)
{
    QVector<QPair<QString, QVariant>> last;
    for (const QList<QVariant> &call : spy) {
        const QString key = call.at(0).toString();
        auto known = std::find_if(last.begin(), last.end(), [&key](const auto &entry) { return entry.first == key; });
        if (known == last.end())
            last.append({key, call.at(1)});
        else
            known->second = call.at(1);
    }
    std::sort(last.begin(), last.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return last;
}

QStringList texts(const QSignalSpy &spy)
{
    QStringList result;
    for (const QList<QVariant> &call : spy)
        result.append(call.at(0).toString());
    return result;
}
} // namespace

class TestDownloadManager : public QObject
{
    Q_OBJECT

private slots:
    void requestInAddressWaitJoinsQueue_data();
    void requestInAddressWaitJoinsQueue();
    void signalsKeyedBySongAndQuality();
    void stopEndsTheWait_data();
    void stopEndsTheWait();
};

void TestDownloadManager::requestInAddressWaitJoinsQueue_data()
{
    QTest::addColumn<bool>("highQuality");
    QTest::addColumn<QString>("waitingOn");
    QTest::newRow("HEAD wait") << false << "/song/media/outer/url";
    QTest::newRow("proxy wait") << true << "/api.php";
}

void TestDownloadManager::requestInAddressWaitJoinsQueue()
{
    QFETCH(bool, highQuality);
    QFETCH(QString, waitingOn);
    AppFixture fx;
    DownloadManager manager;
    QSignalSpy counters(&manager, &DownloadManager::counterChanged);
    QSignalSpy progress(&manager, &DownloadManager::progressChanged);
    const std::int64_t base = highQuality ? standin::ProxyFaultBase : standin::RedirectFaultBase;
    const DownloadTask slow = taskOf(faultId(base, Fault::Delay, 1000), highQuality);
    const DownloadTask later = taskOf(186003, highQuality);

    manager.request({slow});
    // The request returns at once; the address is still being asked for.
    QVERIFY(manager.isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!fx.requests(waitingOn).isEmpty(), BatchTimeoutMs);
    QCOMPARE(fx.requests(QStringLiteral("/audio/")).size(), 0);
    manager.request({later});
    QTRY_COMPARE_WITH_TIMEOUT(counters.last().at(0).toString(), Idle, BatchTimeoutMs);

    QCOMPARE(texts(counters), QStringList({"0/1", "0/2", "1/2", Idle}));
    const QVector<QPair<QString, QVariant>> saved = {{downloadKey(later.id, highQuality), ProgressBarWidth},
                                                     {downloadKey(slow.id, highQuality), ProgressBarWidth}};
    QCOMPARE(lastByKey(progress), saved);
    QCOMPARE(fx.requests(waitingOn).size(), 2);
    QCOMPARE(audioAfterTag(savedFile(slow)), audio(fx, slow.id.toLongLong(), highQuality));
    QCOMPARE(audioAfterTag(savedFile(later)), audio(fx, later.id.toLongLong(), highQuality));
    QCOMPARE(savedFiles().size(), 2);
}

void TestDownloadManager::signalsKeyedBySongAndQuality()
{
    AppFixture fx;
    DownloadManager manager;
    QSignalSpy counters(&manager, &DownloadManager::counterChanged);
    QSignalSpy progress(&manager, &DownloadManager::progressChanged);
    QSignalSpy failures(&manager, &DownloadManager::failureChanged);
    QSignalSpy told(&manager, &DownloadManager::failuresTold);
    // The same song in both qualities, whose media redirect alone fails; then one without an id.
    const std::int64_t failing = faultId(standin::RedirectFaultBase, Fault::Http500);
    DownloadTask noId = taskOf(0, false);
    manager.request({taskOf(failing, false), taskOf(failing, true), noId});
    QTRY_COMPARE_WITH_TIMEOUT(counters.last().at(0).toString(), Idle, BatchTimeoutMs);

    const QString normal = downloadKey(QString::number(failing), false);
    const QString high = downloadKey(QString::number(failing), true);
    QCOMPARE(normal + QStringLiteral("/HD"), high);
    const QVector<QPair<QString, QVariant>> reasons = {
        {QStringLiteral("0"), failureReasonText(DownloadFailure::NoSongId)},
        {normal, failureReasonText(DownloadFailure::ServerError)},
        {high, QString()}};
    QCOMPARE(lastByKey(failures), reasons);
    const QVector<QPair<QString, QVariant>> widths = {{normal, ProgressNone}, {high, ProgressBarWidth}};
    QCOMPARE(lastByKey(progress), widths);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().at(0).toString(), batchEndMessage(2));
    QCOMPARE(told.first().at(1).toString(), batchEndToolTip({QStringLiteral("./Miusc/")}));
    QCOMPARE(savedFiles(), QStringList({QFileInfo(savedFile(taskOf(failing, true))).fileName(), QStringLiteral("log.txt")}));
}

void TestDownloadManager::stopEndsTheWait_data()
{
    QTest::addColumn<qint64>("songId");
    QTest::addColumn<bool>("highQuality");
    QTest::addColumn<QString>("waitingOn");
    QTest::newRow("HEAD wait") << qint64(faultId(standin::RedirectFaultBase, Fault::Delay, 1000)) << false
                               << "/song/media/outer/url";
    QTest::newRow("proxy wait") << qint64(faultId(standin::ProxyFaultBase, Fault::Delay, 1000)) << true << "/api.php";
}

void TestDownloadManager::stopEndsTheWait()
{
    QFETCH(qint64, songId);
    QFETCH(bool, highQuality);
    QFETCH(QString, waitingOn);
    AppFixture fx;
    auto manager = std::make_unique<DownloadManager>();
    QSignalSpy counters(manager.get(), &DownloadManager::counterChanged);
    QSignalSpy progress(manager.get(), &DownloadManager::progressChanged);
    QSignalSpy failures(manager.get(), &DownloadManager::failureChanged);
    QSignalSpy lines(manager.get(), &DownloadManager::lineChanged);
    manager->request({taskOf(songId, highQuality)});
    QTRY_VERIFY_WITH_TIMEOUT(!fx.requests(waitingOn).isEmpty(), BatchTimeoutMs);
    const int told = counters.size() + progress.size() + failures.size() + lines.size();
    const int requests = fx.requests().size() + 1; // and the probe below

    manager->stop();
    // The same question asked after it: once its answer is here, the manager's has come too.
    QNetworkAccessManager network;
    const QString id = QString::number(songId);
    std::unique_ptr<QNetworkReply> probe(
        highQuality ? network.post(hqLinkRequest(), hqLinkRequestBody(id))
                    : network.head(mediaRedirectRequest(serviceUrl(mediaRedirectAddress(id)).toString())));
    QTRY_VERIFY_WITH_TIMEOUT(probe->isFinished(), BatchTimeoutMs);
    QCoreApplication::processEvents();

    QCOMPARE(counters.size() + progress.size() + failures.size() + lines.size(), told);
    QCOMPARE(fx.requests().size(), requests);
    QCOMPARE(savedFiles(), QStringList());
    manager.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(fx.requests().size(), requests);
}

QTEST_GUILESS_MAIN(TestDownloadManager)
#include "tst_downloadmanager.moc"
