// SPDX-License-Identifier: MIT
// The download manager on its own, without a window, against the stand-in: what it tells by its
// signals, keyed by song and quality, what it asks for and what it leaves in the folder.
#include "download/downloadfailure.h"
#include "download/downloadfiles.h"
#include "download/downloadmanager.h"
#include "download/durablefile.h"
#include "download/hqlink.h"
#include "download/queuejournal.h"
#include "service/hostsettings.h"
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
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>

using standin::Fault;
using standin::faultId;

namespace {
// The media redirect's and the audio's requests alone: no lyrics or detail asked beside them
// on the same connections.
void withoutExtras()
{
    HostSettings settings = hostSettings();
    settings.cover = false;
    settings.lyrics = false;
    setHostSettings(settings);
}

constexpr int BatchTimeoutMs = 20000;
const QString Idle = QStringLiteral("下载");
const QString OutageLine = QStringLiteral("无法连接音乐服务，恢复后继续下载");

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

QStringList idsOf(const QVector<DownloadTask> &tasks)
{
    QStringList ids;
    for (const DownloadTask &task : tasks)
        ids.append(downloadKey(task.id, task.highQuality));
    return ids;
}

// The song ids of the requests to the path, in the order they came.
QStringList idsAsked(const AppFixture &fx, const QString &path)
{
    QStringList ids;
    for (const standin::RecordedRequest &request : fx.requests(path)) {
        const QString target = QString::fromStdString(request.target);
        const int start = target.lastIndexOf(QRegularExpression(QStringLiteral("[/=]"))) + 1;
        ids.append(target.mid(start, target.indexOf(QLatin1Char('.'), start) - start));
    }
    return ids;
}

// A song served slowly, in pieces of the given size 20 ms apart: one id per size.
DownloadTask drippingTask(int pieceBytes)
{
    return taskOf(faultId(standin::AudioFaultBase, Fault::Drip, pieceBytes), false);
}

// The keys told a failure reason.
QStringList failed(const QSignalSpy &failures)
{
    QStringList keys;
    for (const QList<QVariant> &call : failures) {
        if (!call.at(1).toString().isEmpty())
            keys.append(call.at(0).toString());
    }
    return keys;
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
    void requestIsOneJournalRecord();
    void severalAtOnce_data();
    void severalAtOnce();
    void startsInQueueOrder();
    void cancelOfOneRunning();
    void retryAfterHoldsTheHost();
    void outagePausesAllRunning();
    void namesakesAtOnce();
    void nextRunContinuesAllRunning();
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
    // One after the other: the normal quality fails before the high one is saved, so its row is
    // left without the other quality's mark.
    fx.setParallel(1);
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

void TestDownloadManager::severalAtOnce_data()
{
    QTest::addColumn<int>("parallel");
    QTest::newRow("three") << 3;
    QTest::newRow("six") << 6;
    QTest::newRow("eight, beyond the connections to one host") << 8;
}

// Up to parallel songs are fetched at the same time: their GETs have all come before the first
// song is saved. The button counts those ended, the playlist file keeps the list's order.
void TestDownloadManager::severalAtOnce()
{
    QFETCH(int, parallel);
    AppFixture fx;
    fx.setParallel(parallel);
    withoutExtras();
    DownloadManager manager;
    QSignalSpy counters(&manager, &DownloadManager::counterChanged);
    QVector<DownloadTask> tasks;
    for (int i = 0; i < 8; ++i) {
        tasks.append(drippingTask(200 + i));
        tasks.last().playlist = QStringLiteral("Mix.m3u8");
        tasks.last().listRow = 7 - i;
    }
    int getsAtFirstSave = -1;
    connect(&manager, &DownloadManager::progressChanged, this, [&](const QString &, const QVariant &width) {
        if (width == QVariant(ProgressBarWidth) && getsAtFirstSave < 0)
            getsAtFirstSave = fx.requests(QStringLiteral("/audio/")).size();
    });

    manager.request(tasks);
    QTRY_COMPARE_WITH_TIMEOUT(counters.last().at(0).toString(), Idle, BatchTimeoutMs);

    // Qt opens at most 6 connections to one host and port: the requests beyond wait for one.
    QCOMPARE(getsAtFirstSave, qMin(parallel, 6));
    QStringList counted;
    for (int ended = 0; ended < tasks.size(); ++ended)
        counted << QStringLiteral("%1/8").arg(ended);
    QCOMPARE(texts(counters), counted << Idle);
    QStringList listed;
    for (auto task = tasks.crbegin(); task != tasks.crend(); ++task) {
        QCOMPARE(audioAfterTag(savedFile(*task)), audio(fx, task->id.toLongLong(), false));
        listed << QFileInfo(savedFile(*task)).fileName();
    }
    const QStringList playlist = QString::fromUtf8(readWholeFile(QStringLiteral("Miusc/Mix.m3u8")))
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                     .filter(QRegularExpression(QStringLiteral("^[^#]")));
    QCOMPARE(playlist, listed);
}

// The queue's order is the order its songs start in, also while an earlier one still runs; a
// song that ends makes room for the next, and the button counts it, whatever its place.
void TestDownloadManager::startsInQueueOrder()
{
    AppFixture fx;
    fx.setParallel(2);
    DownloadManager manager;
    QSignalSpy counters(&manager, &DownloadManager::counterChanged);
    QSignalSpy queuedChanges(&manager, &DownloadManager::queuedChanged);
    const DownloadTask slow = drippingTask(64);
    const QVector<DownloadTask> tasks = {slow, taskOf(186003, false), taskOf(186004, false), taskOf(186005, false),
                                         taskOf(186006, false)};
    QStringList order;
    for (const DownloadTask &task : tasks)
        order << task.id;
    int heldAtSecondSave = -1;
    connect(&manager, &DownloadManager::progressChanged, this, [&](const QString &key, const QVariant &width) {
        if (key == downloadKey(tasks.at(2).id, false) && width == QVariant(ProgressBarWidth))
            heldAtSecondSave = manager.holds(slow.id) ? 1 : 0;
    });

    manager.request(tasks);
    QTRY_COMPARE_WITH_TIMEOUT(counters.last().at(0).toString(), Idle, BatchTimeoutMs);

    // The first two start together, their requests on two connections in either order.
    QStringList started;
    for (const QList<QVariant> &call : queuedChanges) {
        if (!call.at(1).toBool())
            started << songIdOfKey(call.at(0).toString());
    }
    QCOMPARE(started, order);
    QStringList asked = idsAsked(fx, QStringLiteral("/song/media/outer/url"));
    std::sort(asked.begin(), asked.begin() + 2);
    QStringList firstTwo = order.mid(0, 2);
    std::sort(firstTwo.begin(), firstTwo.end());
    QCOMPARE(asked, firstTwo + order.mid(2));
    // The slow first song was still being fetched when the third had been saved.
    QCOMPARE(heldAtSecondSave, 1);
    QCOMPARE(texts(counters), QStringList({"0/5", "1/5", "2/5", "3/5", "4/5", Idle}));
    for (const DownloadTask &task : tasks)
        QCOMPARE(audioAfterTag(savedFile(task)), audio(fx, task.id.toLongLong(), false));
}

// Cancelling one song being fetched ends it alone: its partial file goes, the others go on.
void TestDownloadManager::cancelOfOneRunning()
{
    AppFixture fx;
    DownloadManager manager;
    QSignalSpy counters(&manager, &DownloadManager::counterChanged);
    QSignalSpy failures(&manager, &DownloadManager::failureChanged);
    const QVector<DownloadTask> tasks = {drippingTask(64), drippingTask(65), drippingTask(66)};
    const DownloadTask &cancelled = tasks.at(1);
    manager.request(tasks);
    for (const DownloadTask &task : tasks)
        QTRY_VERIFY_WITH_TIMEOUT(audioAfterTag(partialFilePath(savedFile(task))).size() >= 512, BatchTimeoutMs);

    manager.cancel(cancelled.id);
    const int asked = fx.requests(QStringLiteral("/audio/") + cancelled.id).size();

    QVERIFY(!manager.holds(cancelled.id));
    QVERIFY(manager.holds(tasks.at(0).id));
    QVERIFY(manager.holds(tasks.at(2).id));
    QCOMPARE(counters.last().at(0).toString(), QStringLiteral("1/3"));
    QVERIFY(!QFile::exists(partialFilePath(savedFile(cancelled))));
    QVERIFY(!QFile::exists(partialStatePath(savedFile(cancelled))));
    QTRY_COMPARE_WITH_TIMEOUT(counters.last().at(0).toString(), Idle, BatchTimeoutMs);
    QCOMPARE(audioAfterTag(savedFile(tasks.at(0))), audio(fx, tasks.at(0).id.toLongLong(), false));
    QCOMPARE(audioAfterTag(savedFile(tasks.at(2))), audio(fx, tasks.at(2).id.toLongLong(), false));
    QCOMPARE(fx.requests(QStringLiteral("/audio/") + cancelled.id).size(), asked);
    QCOMPARE(savedFiles(), QStringList({QFileInfo(savedFile(tasks.at(0))).fileName(),
                                        QFileInfo(savedFile(tasks.at(2))).fileName()}));
    QCOMPARE(texts(counters), QStringList({"0/3", "1/3", "2/3", Idle}));
    QCOMPARE(failed(failures), QStringList());
}

// One song's 429 with Retry-After holds the host for every song: no request reaches it sooner,
// save the first ones already on their way.
void TestDownloadManager::retryAfterHoldsTheHost()
{
    using std::chrono::milliseconds;
    AppFixture fx;
    withoutExtras();
    DownloadManager manager;
    QSignalSpy counters(&manager, &DownloadManager::counterChanged);
    const DownloadTask told = taskOf(faultId(standin::RedirectFaultBase, Fault::TooManyRequests, 2), false);
    // Their redirects answer once the 429 has surely been read.
    const QVector<DownloadTask> tasks = {told, taskOf(faultId(standin::RedirectFaultBase, Fault::Delay, 300), false),
                                         taskOf(faultId(standin::RedirectFaultBase, Fault::Delay, 301), false)};

    manager.request(tasks);
    QTRY_COMPARE_WITH_TIMEOUT(counters.last().at(0).toString(), Idle, BatchTimeoutMs);

    const QVector<standin::RecordedRequest> requests = fx.requests();
    const auto first = std::find_if(requests.cbegin(), requests.cend(), [&told](const standin::RecordedRequest &r) {
        return QString::fromStdString(r.target).contains(told.id);
    });
    QVERIFY(first != requests.cend());
    const auto answeredAt = first->received;
    int later = 0;
    int firstAsks = 0;
    for (auto request = first + 1; request != requests.cend(); ++request) {
        const QString target = QString::fromStdString(request->target);
        const bool firstAsk = request->method == "HEAD" && !target.contains(told.id)
            && fx.requests(target).constFirst().received == request->received;
        if (firstAsk) {
            ++firstAsks;
            continue;
        }
        ++later;
        QVERIFY2(request->received - answeredAt >= milliseconds(2000), qPrintable(target));
    }
    // The told song's HEAD again and its GET, and the other two songs' GETs.
    QCOMPARE(later, 4);
    QVERIFY(firstAsks <= 2);
    for (const DownloadTask &task : tasks)
        QCOMPARE(audioAfterTag(savedFile(task)), audio(fx, task.id.toLongLong(), false));
}

// The host gone while four songs arrive: all keep their partial files and wait, no song starts,
// the line says so once; the host back, each goes on from what it held.
void TestDownloadManager::outagePausesAllRunning()
{
    AppFixture fx;
    fx.setParallel(4);
    DownloadManager manager;
    QSignalSpy counters(&manager, &DownloadManager::counterChanged);
    QSignalSpy lines(&manager, &DownloadManager::lineChanged);
    QSignalSpy withdrawn(&manager, &DownloadManager::lineWithdrawn);
    QSignalSpy failures(&manager, &DownloadManager::failureChanged);
    const QVector<DownloadTask> running = {drippingTask(64), drippingTask(65), drippingTask(66)};
    const DownloadTask waiting = taskOf(186003, false);
    const DownloadTask cancelled = drippingTask(67);
    const int servicePort = fx.server().servicePort();
    const int proxyPort = fx.server().proxyPort();
    manager.request(QVector<DownloadTask>{cancelled} + running + QVector<DownloadTask>{waiting});
    for (const DownloadTask &task : running + QVector<DownloadTask>{cancelled})
        QTRY_VERIFY_WITH_TIMEOUT(audioAfterTag(partialFilePath(savedFile(task))).size() >= 1024, BatchTimeoutMs);

    fx.server().stop();
    QTRY_COMPARE_WITH_TIMEOUT(texts(lines), QStringList({OutageLine}), BatchTimeoutMs);
    QVector<QByteArray> held;
    for (const DownloadTask &task : running) {
        held << audioAfterTag(partialFilePath(savedFile(task)));
        QVERIFY(held.last().size() > 0);
        QVERIFY(audio(fx, task.id.toLongLong(), false).startsWith(held.last()));
        QVERIFY(QFile::exists(partialStatePath(savedFile(task))));
    }
    QCOMPARE(counters.last().at(0).toString(), QStringLiteral("0/5"));
    // A paused song taken out of the queue leaves room, but the queue waits all the same.
    manager.cancel(cancelled.id);
    QCOMPARE(counters.last().at(0).toString(), QStringLiteral("1/5"));
    QVERIFY(!QFile::exists(partialFilePath(savedFile(cancelled))));
    QVERIFY(manager.stateOf(waiting.id) && manager.stateOf(waiting.id)->queued);
    QCOMPARE(failed(failures), QStringList());
    QCOMPARE(texts(withdrawn), QStringList());

    QVERIFY(fx.server().start(servicePort, proxyPort));
    QTRY_COMPARE_WITH_TIMEOUT(counters.last().at(0).toString(), Idle, BatchTimeoutMs);

    QCOMPARE(texts(lines), QStringList({OutageLine}));
    QCOMPARE(texts(withdrawn), QStringList({OutageLine}));
    for (int i = 0; i < running.size(); ++i) {
        const DownloadTask &task = running.at(i);
        QCOMPARE(audioAfterTag(savedFile(task)), audio(fx, task.id.toLongLong(), false));
        const QVector<standin::RecordedRequest> gets = fx.requests(QStringLiteral("/audio/") + task.id);
        QCOMPARE(gets.size(), 2);
        QCOMPARE(gets.first().header("Range"), std::string());
        QCOMPARE(QString::fromStdString(gets.last().header("Range")), QStringLiteral("bytes=%1-").arg(held.at(i).size()));
    }
    QCOMPARE(audioAfterTag(savedFile(waiting)), audio(fx, waiting.id.toLongLong(), false));
    QVERIFY(!QFile::exists(savedFile(cancelled)));
    QCOMPARE(failed(failures), QStringList());
}

// Two songs of one name fetched at the same time: the name is fixed when each starts, so the
// second takes " (id)" while the first still runs, and neither writes into the other's file.
void TestDownloadManager::namesakesAtOnce()
{
    AppFixture fx;
    DownloadManager manager;
    QSignalSpy counters(&manager, &DownloadManager::counterChanged);
    QVector<DownloadTask> tasks = {taskOf(standin::NamesakeSong, false), taskOf(standin::OtherNamesakeSong, false)};
    for (DownloadTask &task : tasks) {
        task.name = QStringLiteral("Namesake");
        task.artists = QStringLiteral("Stand-in");
        task.artistNames = QStringList(task.artists);
    }
    const QString first = QStringLiteral("Miusc/") + songFileName(tasks.at(0).artists, tasks.at(0).name, false);
    const QString second = QStringLiteral("Miusc/")
        + collidingSongFileName(tasks.at(1).artists, tasks.at(1).name, tasks.at(1).id, false);
    manager.request(tasks);
    // Both arrive at once.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(partialFilePath(first)) && QFile::exists(partialFilePath(second)),
                             BatchTimeoutMs);
    QVERIFY(manager.holds(tasks.at(0).id) && manager.holds(tasks.at(1).id));
    QTRY_COMPARE_WITH_TIMEOUT(counters.last().at(0).toString(), Idle, BatchTimeoutMs);

    QCOMPARE(audioAfterTag(first), audio(fx, standin::NamesakeSong, false));
    QCOMPARE(audioAfterTag(second), audio(fx, standin::OtherNamesakeSong, false));
    QCOMPARE(savedFiles(), QStringList({QFileInfo(second).fileName(), QFileInfo(first).fileName()}));
}

// A run that ends while three songs arrive leaves the three started and not ended in its journal;
// the next continues each from its partial file by Range, and the one that waited from the start.
void TestDownloadManager::nextRunContinuesAllRunning()
{
    AppFixture fx;
    const QVector<DownloadTask> running = {drippingTask(64), drippingTask(65), drippingTask(66)};
    const DownloadTask waiting = taskOf(186003, false);
    QVector<QByteArray> held;
    {
        DownloadManager manager;
        manager.request(running + QVector<DownloadTask>{waiting});
        for (const DownloadTask &task : running)
            QTRY_VERIFY_WITH_TIMEOUT(audioAfterTag(partialFilePath(savedFile(task))).size() >= 1024, BatchTimeoutMs);
        QVERIFY(manager.stateOf(waiting.id) && manager.stateOf(waiting.id)->queued);
    }
    for (const DownloadTask &task : running)
        held << audioAfterTag(partialFilePath(savedFile(task)));
    QCOMPARE(fx.requests(QStringLiteral("/audio/") + waiting.id).size(), 0);

    DownloadManager next;
    QSignalSpy counters(&next, &DownloadManager::counterChanged);
    next.continueSavedQueue();
    QTRY_COMPARE_WITH_TIMEOUT(counters.last().at(0).toString(), Idle, BatchTimeoutMs);

    for (int i = 0; i < running.size(); ++i) {
        const DownloadTask &task = running.at(i);
        QCOMPARE(audioAfterTag(savedFile(task)), audio(fx, task.id.toLongLong(), false));
        QCOMPARE(QString::fromStdString(fx.requests(QStringLiteral("/audio/") + task.id).last().header("Range")),
                 QStringLiteral("bytes=%1-").arg(held.at(i).size()));
    }
    QCOMPARE(audioAfterTag(savedFile(waiting)), audio(fx, waiting.id.toLongLong(), false));
    QCOMPARE(fx.requests(QStringLiteral("/audio/") + waiting.id).size(), 1);
}

// Each request is one record of the journal, holding the songs it added and no others, so that a
// kill in the middle of its write leaves all of them or none.
void TestDownloadManager::requestIsOneJournalRecord()
{
    AppFixture fx;
    DownloadManager manager;
    QSignalSpy counters(&manager, &DownloadManager::counterChanged);
    const DownloadTask slow = taskOf(faultId(standin::RedirectFaultBase, Fault::Delay, 1000), false);
    const QVector<DownloadTask> first{slow, taskOf(186011, false), taskOf(186012, false)};
    const QVector<DownloadTask> second{taskOf(186012, false), taskOf(186013, false), taskOf(186013, true)};
    manager.request(first);
    // The first song's address is still being asked for: the second request joins the queue.
    QVERIFY(manager.isBusy());
    manager.request(second);

    const QByteArray bytes = readWholeFile(QStringLiteral("queue.journal"));
    const QByteArrayList lines = bytes.split('\n');
    QStringList requests;
    for (const QByteArray &line : lines) {
        if (line.mid(9).startsWith("a "))
            requests.append(idsOf(readJournal(lines.first() + '\n' + line + '\n').tasks).join(QLatin1Char(',')));
    }
    QCOMPARE(requests, QStringList({idsOf(first).join(QLatin1Char(',')), idsOf(second.mid(1)).join(QLatin1Char(','))}));
    QCOMPARE(idsOf(readJournal(bytes).tasks), idsOf(first + second.mid(1)));
    QTRY_COMPARE_WITH_TIMEOUT(counters.last().at(0).toString(), Idle, BatchTimeoutMs);
}

QTEST_GUILESS_MAIN(TestDownloadManager)
#include "tst_downloadmanager.moc"
