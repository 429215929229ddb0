// SPDX-License-Identifier: MIT
// Downloads that meet a failing network: what is tried again and how often, where a cut transfer
// goes on (the Range starts on the wire), and what the user sees and keeps meanwhile.
#include "app/mainwindow.h"
#include "download/downloadfiles.h"
#include "download/songtags.h"
#include "service/hostsettings.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/savedsong.h"
#include "support/songoutcome.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <csignal>

#include <sys/resource.h>

using standin::Fault;
using standin::faultId;

namespace {
constexpr int BatchTimeoutMs = 30000;
const QString Folder = QStringLiteral("./Miusc/");

enum Quality { Normal, High };

QAbstractItemModel *shownModel(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView")->model();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lists the songs and selects them all, in list order.
void listAndSelect(MainWindow *window, const QString &keyword)
{
    AppFixture::search(window, keyword);
    QAbstractItemModel *model = shownModel(window);
    QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() > 0, BatchTimeoutMs);
    auto *view = AppFixture::widget<QListView>(window, "listView");
    view->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(model->rowCount() - 1, 0)),
                                   QItemSelectionModel::ClearAndSelect);
}

void pressDownload(MainWindow *window, Quality quality)
{
    AppFixture::widget<QCheckBox>(window, "checkBox")->setChecked(quality == High);
    QTest::mouseClick(AppFixture::widget<QPushButton>(window, "pushButton"), Qt::LeftButton);
}

QString buttonText(MainWindow *window)
{
    return AppFixture::widget<QPushButton>(window, "pushButton")->text();
}

// The Range header of each audio GET, in order ("" for none).
QStringList rangesAsked(const AppFixture &fx)
{
    QStringList ranges;
    for (const standin::RecordedRequest &request : fx.requests(QStringLiteral("/audio/")))
        ranges << QString::fromStdString(request.header("Range"));
    return ranges;
}

// Repeats folded: Qt's HTTP layer now and then sends a request once more itself when its
// connection went down before the answer; the attempts are counted by the row's waits.
QStringList folded(const QStringList &ranges)
{
    QStringList result;
    for (const QString &range : ranges) {
        if (result.isEmpty() || result.last() != range)
            result << range;
    }
    return result;
}

QString rangeFrom(qint64 start)
{
    return QStringLiteral("bytes=%1-").arg(start);
}

const QString OutageLine = QStringLiteral("无法连接音乐服务，恢复后继续下载");

QString lineText(MainWindow *window)
{
    return AppFixture::widget<QLabel>(window, "label_errorTip")->text();
}

// The failure shown by each row of the list, in list order.
QStringList rowFailures(MainWindow *window)
{
    QStringList failures;
    QAbstractItemModel *model = shownModel(window);
    for (int row = 0; row < model->rowCount(); ++row)
        failures << model->index(row, 0).data(FailureRole).toString();
    return failures;
}

// The stand-in's log in short, repeats folded: "HEAD /" for a probe of the host, "song" for a
// request of songId, "next" for one of nextId.
QStringList requestsAsked(const AppFixture &fx, qint64 songId, qint64 nextId)
{
    QStringList asked;
    for (const standin::RecordedRequest &request : fx.requests()) {
        const QString target = QString::fromStdString(request.target);
        if (target == QLatin1String("/"))
            asked << QString::fromStdString(request.method) + QStringLiteral(" /");
        else if (target.contains(QString::number(songId)))
            asked << QStringLiteral("song");
        else if (nextId != 0 && target.contains(QString::number(nextId)))
            asked << QStringLiteral("next");
    }
    return folded(asked);
}

// Starts the download of the listed songs, the first one a slow one, and stops the stand-in
// once part of its audio is on disk; returns when the line says the queue is paused.
void stopDuringTransfer(AppFixture &fx, MainWindow *window, const QString &partial)
{
    pressDownload(window, Normal);
    QTRY_VERIFY_WITH_TIMEOUT(audioAfterTag(partial).size() >= 1024, BatchTimeoutMs);
    fx.server().stop();
    QTRY_COMPARE_WITH_TIMEOUT(lineText(window), OutageLine, BatchTimeoutMs);
}
} // namespace

class TestRetry : public QObject
{
    Q_OBJECT

private slots:
    void faultEndsInItsOutcome_data();
    void faultEndsInItsOutcome();
    void retryAfterIsWaited_data();
    void retryAfterIsWaited();
    void waitIsShownAndKeepsTheBar();
    void requestDuringTheWaitJoinsTheQueue();
    void writeFailureFailsTheEntry();
    void partialFileRemovedUnderTransferFails();
    void outagePausesTheQueue();
    void quitDuringOutageKeepsThePart();
    void lineClearedWhenBack();
    void unansweredSongFails_data();
    void unansweredSongFails();
    void unansweredAfterOutageFails();
    void earlierPartialFile_data();
    void earlierPartialFile();
    void earlierLosslessPartialFile_data();
    void earlierLosslessPartialFile();
};

void TestRetry::faultEndsInItsOutcome_data()
{
    QTest::addColumn<qint64>("songId");
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("saved");       // else logged, once
    QTest::addColumn<int>("attempts");     // each resolves the address again
    QTest::addColumn<QStringList>("ranges"); // the Range of each audio GET; "" for none
    const QString none;
    auto audio = [](Fault fault, int n) { return qint64(faultId(standin::AudioFaultBase, fault, n)); };
    auto redirect = [](Fault fault, int n) { return qint64(faultId(standin::RedirectFaultBase, fault, n)); };
    auto proxy = [](Fault fault, int n) { return qint64(faultId(standin::ProxyFaultBase, fault, n)); };
    // The fallback clips the reserved songs serve: 10240 bytes, cut at 40 % after 4096, and in
    // high quality 40958, cut after 16383.
    QTest::newRow("audio 503 twice") << audio(Fault::Unavailable, 2) << int(Normal) << true << 3
                                     << QStringList{none, none, none};
    QTest::newRow("audio 503 always") << audio(Fault::Unavailable, 0) << int(Normal) << false << 4
                                      << QStringList{none, none, none, none};
    QTest::newRow("audio 429, Retry-After 1 s") << audio(Fault::TooManyRequests, 1) << int(High) << true << 2
                                                << QStringList{none, none};
    QTest::newRow("audio cut at 40 %") << audio(Fault::Cut, 40) << int(Normal) << true << 2
                                       << QStringList{none, rangeFrom(4096)};
    QTest::newRow("audio cut at 40 %, HQ") << audio(Fault::Cut, 40) << int(High) << true << 2
                                           << QStringList{none, rangeFrom(16383)};
    QTest::newRow("audio cut, ranges ignored") << audio(Fault::CutNoRanges, 40) << int(Normal) << true << 2
                                               << QStringList{none, rangeFrom(4096)};
    // Each attempt brings 2000 bytes more and is reset again: four are not enough.
    QTest::newRow("audio reset after 2000 bytes") << audio(Fault::Reset, 2000) << int(Normal) << false << 4
                                                  << QStringList{none, rangeFrom(2000), rangeFrom(4000), rangeFrom(6000)};
    QTest::newRow("audio stalls after 1000 bytes") << audio(Fault::Stall, 1000) << int(Normal) << false << 4
                                                   << QStringList{none, rangeFrom(1000), rangeFrom(2000), rangeFrom(3000)};
    // A 206 from elsewhere than the Range asked is dropped, and the song asked for from the start.
    QTest::newRow("audio ranges answered 100 bytes on") << audio(Fault::Offset, 100) << int(Normal) << true << 3
                                                        << QStringList{none, rangeFrom(5120), none};
    QTest::newRow("audio ranges answered 100 bytes on, HQ") << audio(Fault::Offset, 100) << int(High) << true << 3
                                                            << QStringList{none, rangeFrom(20479), none};
    // The first answer announced 10240 bytes and was reset after 7680; the 206 of the rest tells
    // 10340: the song changed, and what is held of it is of the old one.
    QTest::newRow("audio grows by 100 bytes") << audio(Fault::Grows, 100) << int(Normal) << true << 3
                                              << QStringList{none, rangeFrom(7680), none};
    // Each 206 ends cleanly with a part of the rest, each part brought by an attempt of its own.
    QTest::newRow("audio ranges answered 2000 bytes each") << audio(Fault::Short206, 2000) << int(Normal) << true << 4
                                                           << QStringList{none, rangeFrom(5120), rangeFrom(7120), rangeFrom(9120)};
    QTest::newRow("audio ranges answered 1000 bytes each") << audio(Fault::Short206, 1000) << int(Normal) << false << 4
                                                           << QStringList{none, rangeFrom(5120), rangeFrom(6120), rangeFrom(7120)};
    // The chunked 206 brings the whole rest, but ends short of its own Content-Length: only the
    // 416 of the next attempt tells the song is held whole.
    QTest::newRow("audio range short of its length") << audio(Fault::Overlong, 100) << int(Normal) << true << 3
                                                     << QStringList{none, rangeFrom(5120), rangeFrom(10240)};
    QTest::newRow("audio is a page") << audio(Fault::NotJson, 0) << int(Normal) << false << 1 << QStringList{none};
    QTest::newRow("audio 500") << audio(Fault::Http500, 0) << int(High) << false << 4
                               << QStringList{none, none, none, none};
    // Qt's HTTP layer sends a request once more itself when the connection drops before any
    // answer, so two drops take one retry of ours.
    QTest::newRow("HEAD reset twice") << redirect(Fault::Dropped, 2) << int(Normal) << true << 2 << QStringList{none};
    QTest::newRow("HEAD 503 twice") << redirect(Fault::Unavailable, 2) << int(Normal) << true << 3 << QStringList{none};
    QTest::newRow("HEAD no Location") << redirect(Fault::NoLocation, 0) << int(Normal) << false << 1 << QStringList();
    QTest::newRow("not-found page") << qint64(186022) << int(Normal) << false << 1 << QStringList();
    QTest::newRow("proxy 503 always") << proxy(Fault::Unavailable, 0) << int(High) << false << 4 << QStringList();
    QTest::newRow("proxy reset twice") << proxy(Fault::Dropped, 2) << int(High) << true << 2 << QStringList{none};
    QTest::newRow("proxy without url") << proxy(Fault::NoUrl, 0) << int(High) << false << 1 << QStringList();
}

void TestRetry::faultEndsInItsOutcome()
{
    QFETCH(qint64, songId);
    QFETCH(int, quality);
    QFETCH(bool, saved);
    QFETCH(int, attempts);
    QFETCH(QStringList, ranges);
    AppFixture fx(500);
    auto window = fx.makeWindow();
    listAndSelect(window.get(), QStringLiteral("song-%1").arg(songId));
    const ItemData song = AppFixture::listedSong(window.get());
    fx.server().clearRequests();

    // The attempt each wait was for; Qt's HTTP layer may itself send a request twice when a
    // connection drops before the answer, so the requests alone do not count the attempts.
    QList<int> waits;
    connect(shownModel(window.get()), &QAbstractItemModel::dataChanged, this,
            [&waits](const QModelIndex &first, const QModelIndex &, const QVector<int> &roles) {
                if (roles.contains(RetryRole) && first.data(RetryRole).toInt() > 0)
                    waits << first.data(RetryRole).toInt();
            });

    pressDownload(window.get(), Quality(quality));
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), QStringLiteral("下载"), BatchTimeoutMs);

    const SongOutcome outcome = songOutcome(fx.server(), Folder, song, quality == High);
    QCOMPARE(outcomeName(outcome), outcomeName(saved ? SongOutcome::Saved : SongOutcome::Logged));
    QCOMPARE(fileBytes(Folder + QStringLiteral("log.txt")), saved ? QByteArray() : failureLogLine(song.name));
    const QString resolving = quality == High ? QStringLiteral("/api.php") : QStringLiteral("/song/media/outer/url");
    QList<int> expectedWaits;
    for (int attempt = 2; attempt <= attempts; ++attempt)
        expectedWaits << attempt;
    QCOMPARE(waits, expectedWaits);
    QVERIFY(fx.requests(resolving).size() >= attempts);
    QCOMPARE(folded(rangesAsked(fx)), folded(ranges));
    QVERIFY(rangesAsked(fx).size() >= ranges.size());
    // The media redirect keeps its exact headers on every attempt; only the audio GET resumes.
    for (const standin::RecordedRequest &head : fx.requests(QStringLiteral("/song/media/outer/url")))
        QVERIFY(head.header("Range").empty());
}

void TestRetry::retryAfterIsWaited_data()
{
    QTest::addColumn<qint64>("songId");
    QTest::addColumn<int>("quality");
    QTest::addColumn<QString>("step"); // the target prefix of the step's requests
    QTest::addColumn<int>("retryAfterSeconds");
    // Each answers its first request with 429 and "Retry-After: 1".
    QTest::newRow("audio GET") << qint64(faultId(standin::AudioFaultBase, Fault::TooManyRequests, 1)) << int(Normal)
                               << "/audio/" << 1;
    QTest::newRow("media redirect HEAD") << qint64(faultId(standin::RedirectFaultBase, Fault::TooManyRequests, 1))
                                         << int(Normal) << "/song/media/outer/url" << 1;
    QTest::newRow("link proxy POST") << qint64(faultId(standin::ProxyFaultBase, Fault::TooManyRequests, 1)) << int(High)
                                     << "/api.php" << 1;
}

void TestRetry::retryAfterIsWaited()
{
    QFETCH(qint64, songId);
    QFETCH(int, quality);
    QFETCH(QString, step);
    QFETCH(int, retryAfterSeconds);
    AppFixture fx;
    // Our own wait far below the server's, so that only its Retry-After can explain the gap.
    HostSettings settings = hostSettings();
    settings.retryWaitMs = 10;
    setHostSettings(settings);
    auto window = fx.makeWindow();
    listAndSelect(window.get(), QStringLiteral("song-%1").arg(songId));
    const ItemData song = AppFixture::listedSong(window.get());
    fx.server().clearRequests();

    pressDownload(window.get(), Quality(quality));
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), QStringLiteral("下载"), BatchTimeoutMs);

    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, song, quality == High)), outcomeName(SongOutcome::Saved));
    const QVector<standin::RecordedRequest> requests = fx.requests(step);
    QCOMPARE(requests.size(), 2);
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(requests.at(1).received - requests.at(0).received);
    QVERIFY2(gap >= std::chrono::seconds(retryAfterSeconds),
             qPrintable(QStringLiteral("tried again after %1 ms").arg(gap.count())));
}

void TestRetry::waitIsShownAndKeepsTheBar()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    // A 429 asks for two seconds before the second attempt.
    listAndSelect(window.get(), QStringLiteral("song-%1").arg(faultId(standin::AudioFaultBase, Fault::TooManyRequests, 2)));
    const QModelIndex row = shownModel(window.get())->index(0, 0);
    const ItemData song = AppFixture::listedSong(window.get());

    pressDownload(window.get(), Normal);

    QTRY_VERIFY_WITH_TIMEOUT(row.data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral("等待重试 2/4")),
                             BatchTimeoutMs);
    QCOMPARE(row.data(RetryRole).toInt(), 2);
    QCOMPARE(buttonText(window.get()), QStringLiteral("0/1"));
    // Nothing of the song is held yet, so no partial file waits with it.
    QVERIFY(!QFile::exists(partialFilePath(Folder + savedFileName(fx.server(), song, false))));
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), QStringLiteral("下载"), BatchTimeoutMs);
    QCOMPARE(row.data(RetryRole).toInt(), 0);
    QCOMPARE(row.data(ProgressRole).toInt(), ProgressBarWidth);
    QVERIFY(row.data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral("已下载")));
}

void TestRetry::requestDuringTheWaitJoinsTheQueue()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const qint64 waiting = faultId(standin::AudioFaultBase, Fault::TooManyRequests, 1);
    listAndSelect(window.get(), QStringLiteral("song-%1").arg(waiting));
    const ItemData first = AppFixture::listedSong(window.get());
    pressDownload(window.get(), Normal);
    const QModelIndex row = shownModel(window.get())->index(0, 0);
    QTRY_COMPARE_WITH_TIMEOUT(row.data(RetryRole).toInt(), 2, BatchTimeoutMs);

    // Another song asked for while the first one waits: it waits its turn, the wait goes on.
    const qint64 dripping = faultId(standin::AudioFaultBase, Fault::Drip, 128);
    listAndSelect(window.get(), QStringLiteral("song-%1").arg(dripping));
    const ItemData other = AppFixture::listedSong(window.get());
    pressDownload(window.get(), Normal);
    QCOMPARE(buttonText(window.get()), QStringLiteral("0/2"));
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), QStringLiteral("下载"), BatchTimeoutMs);

    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, first, false)), outcomeName(SongOutcome::Saved));
    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, other, false)), outcomeName(SongOutcome::Saved));
    QCOMPARE(fx.requests(QStringLiteral("/audio/%1").arg(waiting)).size(), 2);
    QVERIFY(!QFile::exists(Folder + QStringLiteral("log.txt")));
}

void TestRetry::partialFileRemovedUnderTransferFails()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    listAndSelect(window.get(), QStringLiteral("song-%1").arg(faultId(standin::AudioFaultBase, Fault::Drip, 32)));
    const ItemData song = AppFixture::listedSong(window.get());
    const QString path = Folder + savedFileName(fx.server(), song, false);
    pressDownload(window.get(), Normal);
    QTRY_VERIFY_WITH_TIMEOUT(!audioAfterTag(partialFilePath(path)).isEmpty(), BatchTimeoutMs);
    // Another program takes the partial file away: the rest of the song alone is no song.
    QVERIFY(QFile::remove(partialFilePath(path)));
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), QStringLiteral("下载"), BatchTimeoutMs);

    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(partialFilePath(path)));
    QCOMPARE(fileBytes(Folder + QStringLiteral("log.txt")), failureLogLine(song.name));
    QCOMPARE(shownModel(window.get())->index(0, 0).data(FailureRole).toString(), QStringLiteral("无法写入文件"));
}

void TestRetry::writeFailureFailsTheEntry()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    // Chunked, without Content-Length: nothing but the writes can tell the song is cut off.
    listAndSelect(window.get(), QStringLiteral("song-%1").arg(faultId(standin::AudioFaultBase, Fault::Chunked, 0)));
    const ItemData song = AppFixture::listedSong(window.get());
    fx.server().clearRequests();
    // Files of this process may grow to 4 KiB only, as on a disk about to be full; a write past it
    // fails (EFBIG) instead of raising SIGXFSZ. The log line still fits.
    rlimit previous {};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &previous) == 0);
    const rlimit small {4096, previous.rlim_max};
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);

    pressDownload(window.get(), Normal);
    const bool ended = QTest::qWaitFor([&] { return buttonText(window.get()) == QStringLiteral("下载"); }, BatchTimeoutMs);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY(ended);

    QCOMPARE(fileBytes(Folder + QStringLiteral("log.txt")), failureLogLine(song.name));
    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, song, false)), outcomeName(SongOutcome::Logged));
    // Not retried: a full disk stays full.
    QCOMPARE(rangesAsked(fx).size(), 1);
    QCOMPARE(shownModel(window.get())->index(0, 0).data(ProgressRole).toInt(), ProgressNone);
    // The disk itself has room: the file could not be written.
    QCOMPARE(shownModel(window.get())->index(0, 0).data(FailureRole).toString(), QStringLiteral("无法写入文件"));
}

void TestRetry::outagePausesTheQueue()
{
    AppFixture fx;
    // The test follows the queue's songs one after the other.
    fx.setParallel(1);
    auto window = fx.makeWindow();
    const qint64 dripping = faultId(standin::AudioFaultBase, Fault::Drip, 64);
    const qint64 missing = 186022;
    const qint64 following = standin::ShortSongBase + 1;
    const qint64 failing = faultId(standin::AudioFaultBase, Fault::Http500, 0);
    listAndSelect(window.get(), QStringLiteral("song-%1,%2,%3,%4").arg(dripping).arg(missing).arg(following).arg(failing));
    QAbstractItemModel *model = shownModel(window.get());
    QCOMPARE(model->rowCount(), 4);
    QVector<ItemData> songs;
    for (int row = 0; row < model->rowCount(); ++row)
        songs << itemDataFromVariant(model->index(row, 0).data(SongRole));
    const QString target = Folder + savedFileName(fx.server(), songs.at(0), false);
    const int servicePort = fx.server().servicePort();
    const int proxyPort = fx.server().proxyPort();

    stopDuringTransfer(fx, window.get(), partialFilePath(target));
    if (QTest::currentTestFailed())
        return;

    // Paused, not failed: the song in transfer keeps what it holds, no row is failed, nothing is logged.
    const QByteArray held = audioAfterTag(partialFilePath(target));
    const QByteArray served = QByteArray::fromStdString(fx.server().audioBytes(songs.at(0).id.toStdString(), false));
    QVERIFY(held.size() > 0 && held.size() < served.size());
    QVERIFY(served.startsWith(held));
    QVERIFY(QFile::exists(partialStatePath(target)));
    QCOMPARE(rowFailures(window.get()), QStringList({QString(), QString(), QString(), QString()}));
    QCOMPARE(buttonText(window.get()), QStringLiteral("0/4"));
    QVERIFY(!QFile::exists(Folder + QStringLiteral("log.txt")));

    QVERIFY(fx.server().start(servicePort, proxyPort));
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), QStringLiteral("下载"), BatchTimeoutMs);

    // Continued from what it held; the song-level failures of the batch still fail.
    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, songs.at(0), false)), outcomeName(SongOutcome::Saved));
    QCOMPARE(rangesAsked(fx).first(), QString());
    QCOMPARE(fx.requests(QStringLiteral("/audio/%1").arg(dripping)).last().header("Range"),
             rangeFrom(held.size()).toStdString());
    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, songs.at(1), false)), outcomeName(SongOutcome::Logged));
    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, songs.at(2), false)), outcomeName(SongOutcome::Saved));
    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, songs.at(3), false)), outcomeName(SongOutcome::Logged));
    QCOMPARE(fileBytes(Folder + QStringLiteral("log.txt")),
             failureLogLine(songs.at(1).name) + failureLogLine(songs.at(3).name));
    QCOMPARE(rowFailures(window.get()).at(0), QString());
    QCOMPARE(rowFailures(window.get()).at(2), QString());
    QCOMPARE(lineText(window.get()), QStringLiteral("2 首下载失败"));
}

void TestRetry::quitDuringOutageKeepsThePart()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    listAndSelect(window.get(), QStringLiteral("song-%1").arg(faultId(standin::AudioFaultBase, Fault::Drip, 64)));
    const QString target = Folder + savedFileName(fx.server(), AppFixture::listedSong(window.get()), false);

    stopDuringTransfer(fx, window.get(), partialFilePath(target));
    if (QTest::currentTestFailed())
        return;
    const QByteArray partial = fileBytes(partialFilePath(target));
    const QByteArray state = fileBytes(partialStatePath(target));
    window.reset();

    QVERIFY(!partial.isEmpty());
    QCOMPARE(fileBytes(partialFilePath(target)), partial);
    QCOMPARE(fileBytes(partialStatePath(target)), state);
    QCOMPARE(QDir(Folder).entryList(QDir::Files).size(), 2);
}

void TestRetry::lineClearedWhenBack()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    listAndSelect(window.get(), QStringLiteral("song-%1").arg(faultId(standin::AudioFaultBase, Fault::Drip, 64)));
    const ItemData song = AppFixture::listedSong(window.get());
    const int servicePort = fx.server().servicePort();
    const int proxyPort = fx.server().proxyPort();

    stopDuringTransfer(fx, window.get(), partialFilePath(Folder + savedFileName(fx.server(), song, false)));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(fx.server().start(servicePort, proxyPort));
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), QStringLiteral("下载"), BatchTimeoutMs);

    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, song, false)), outcomeName(SongOutcome::Saved));
    QCOMPARE(lineText(window.get()), QString());
}

void TestRetry::unansweredSongFails_data()
{
    QTest::addColumn<qint64>("songId");
    QTest::newRow("HEAD reset always") << qint64(faultId(standin::RedirectFaultBase, Fault::Reset, 0));
    QTest::newRow("HEAD never answered") << qint64(faultId(standin::RedirectFaultBase, Fault::Stall, 0));
}

void TestRetry::unansweredSongFails()
{
    QFETCH(qint64, songId);
    AppFixture fx(500);
    // The next song starts only once the unanswered one has been judged.
    fx.setParallel(1);
    auto window = fx.makeWindow();
    const qint64 following = standin::ShortSongBase + 1;
    listAndSelect(window.get(), QStringLiteral("song-%1,%2").arg(songId).arg(following));
    QAbstractItemModel *model = shownModel(window.get());
    QCOMPARE(model->rowCount(), 2);
    const ItemData unanswered = itemDataFromVariant(model->index(0, 0).data(SongRole));
    const ItemData next = itemDataFromVariant(model->index(1, 0).data(SongRole));
    fx.server().clearRequests();
    pressDownload(window.get(), Normal);

    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), QStringLiteral("下载"), BatchTimeoutMs);
    QCOMPARE(rowFailures(window.get()), QStringList({QStringLiteral("服务器无响应"), QString()}));
    QCOMPARE(fileBytes(Folder + QStringLiteral("log.txt")), failureLogLine(unanswered.name));
    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, next, false)), outcomeName(SongOutcome::Saved));
    QCOMPARE(lineText(window.get()), QStringLiteral("1 首下载失败"));
    // Its attempts, then one HEAD on the host's root, answered with a 404; its attempts once more,
    // as the host may have come back only after its last one; a second answered HEAD, then the
    // next song.
    QCOMPARE(requestsAsked(fx, songId, following),
             QStringList({QStringLiteral("song"), QStringLiteral("HEAD /"), QStringLiteral("song"),
                          QStringLiteral("HEAD /"), QStringLiteral("next")}));
}

void TestRetry::unansweredAfterOutageFails()
{
    AppFixture fx(500);
    auto window = fx.makeWindow();
    const qint64 songId = faultId(standin::RedirectFaultBase, Fault::Reset, 0);
    listAndSelect(window.get(), QStringLiteral("song-%1").arg(songId));
    const ItemData song = AppFixture::listedSong(window.get());
    const int servicePort = fx.server().servicePort();
    const int proxyPort = fx.server().proxyPort();
    fx.server().clearRequests();
    fx.server().stop();
    pressDownload(window.get(), Normal);
    QTRY_COMPARE_WITH_TIMEOUT(lineText(window.get()), OutageLine, BatchTimeoutMs);
    QCOMPARE(rowFailures(window.get()), QStringList({QString()}));

    // Back, the host answers the probe; the song gets its attempts anew, all reset, and a new
    // probe finds the host up: the song is to blame this time, and the pause does not come back.
    QVERIFY(fx.server().start(servicePort, proxyPort));
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), QStringLiteral("下载"), BatchTimeoutMs);
    QCOMPARE(rowFailures(window.get()), QStringList({QStringLiteral("服务器无响应")}));
    QCOMPARE(fileBytes(Folder + QStringLiteral("log.txt")), failureLogLine(song.name));
    QCOMPARE(requestsAsked(fx, songId, 0),
             QStringList({QStringLiteral("HEAD /"), QStringLiteral("song"), QStringLiteral("HEAD /")}));
    QCOMPARE(lineText(window.get()), QStringLiteral("1 首下载失败"));
}

void TestRetry::earlierPartialFile_data()
{
    QTest::addColumn<qint64>("id");
    // What an earlier run left: "foreign", "half", "all", "more", "tagged", or "other take": as many
    // bytes as the song has, of another take, from an answer that announced more.
    QTest::addColumn<QString>("left");
    QTest::addColumn<QStringList>("asked"); // the range of each audio GET: "none", "half", "end" or "beyond"
    QTest::addColumn<QStringList>("genre"); // of the service's own tag, kept beside ours
    const qint64 song = faultId(standin::AudioFaultBase, Fault::Delay, 1);
    QTest::newRow("not of our making: started over") << song << "foreign" << QStringList{"none"} << QStringList();
    // The 206 continues there and is appended.
    QTest::newRow("half of the song") << song << "half" << QStringList{"half"} << QStringList();
    // Killed between the last byte and the rename: nothing is left to ask for, and the 416 that
    // says so ("bytes */N", N what is held) ends the song without a body.
    QTest::newRow("all of the song") << song << "all" << QStringList{"end"} << QStringList();
    // A 416 whose length is not what is held says nothing is ours to keep: started over.
    QTest::newRow("more than the song") << song << "more" << QStringList{"beyond", "none"} << QStringList();
    // All that is held by its length, but the 416 tells another whole size than the answer it came
    // from: the song changed, and is asked for again.
    QTest::newRow("as much as the song, of an announced longer one") << song << "other take"
                                                                     << QStringList{"end", "none"} << QStringList();
    // Killed after the tag went into the room, before the rename.
    QTest::newRow("all of the song, tagged") << song << "tagged" << QStringList{"end"} << QStringList();
    // The same, with the service's own tag merged into ours: the tag is larger than the room.
    QTest::newRow("all of the song, its own tag merged in") << qint64(standin::OwnTagSong) << "tagged"
                                                       << QStringList{"end"} << QStringList{"Test tones"};
}

void TestRetry::earlierPartialFile()
{
    QFETCH(qint64, id);
    QFETCH(QString, left);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, genre);
    AppFixture fx;
    auto window = fx.makeWindow();
    listAndSelect(window.get(), QStringLiteral("song-%1").arg(id));
    const ItemData song = AppFixture::listedSong(window.get());
    const QStringList artistNames = shownModel(window.get())->index(0, 0).data(ArtistNamesRole).toStringList();
    const QByteArray audio = QByteArray::fromStdString(fx.server().audioBytes(song.id.toStdString(), false));
    const SongTags tags{song.name, artistNames, song.album, song.id};
    const int half = 5120;
    const int beyond = 100;
    const QString target = Folder + savedFileName(fx.server(), song, false);
    if (left == QLatin1String("foreign")) {
        QVERIFY(QDir().mkpath(Folder));
        QFile partial(partialFilePath(target));
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.write(QByteArray(half, 'x'));
    } else {
        const bool otherTake = left == QLatin1String("other take");
        const QByteArray held = left == QLatin1String("half") ? audio.left(half)
            : left == QLatin1String("more")                   ? audio + audio.left(beyond)
            : otherTake ? QByteArray::fromStdString(fx.server().audioBytes(std::to_string(standin::ChangingSong), false))
                        : audio;
        QVERIFY(writeKilledRunPartial(target, tags, held, otherTake ? audio.size() + beyond : -1));
    }
    if (left == QLatin1String("tagged"))
        QVERIFY(writeSongTags(partialFilePath(target), tags) != TagOutcome::NotWritten);
    fx.server().clearRequests();

    pressDownload(window.get(), Normal);
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), QStringLiteral("下载"), BatchTimeoutMs);

    QStringList ranges;
    for (const QString &start : asked) {
        ranges << (start == QLatin1String("none")     ? QString()
                       : start == QLatin1String("half") ? rangeFrom(half)
                       : start == QLatin1String("end")  ? rangeFrom(audio.size())
                                                        : rangeFrom(audio.size() + beyond));
    }
    QCOMPARE(folded(rangesAsked(fx)), ranges);
    // Exactly the served bytes behind the tag, no partial file beside them.
    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, song, false)), outcomeName(SongOutcome::Saved));
    const ReadBackTags saved = readBackTags(target);
    QCOMPARE(saved.songId, QStringList{song.id});
    QCOMPARE(saved.genre, genre);
}

void TestRetry::earlierLosslessPartialFile_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("extension");
    QTest::newRow("FLAC") << qint64(standin::FlacSong) << ".flac";
    QTest::newRow("M4A") << qint64(standin::M4aSong) << ".m4a";
}

// Killed after the first bytes had moved a high-quality song to its lossless name, a run leaves
// the partial file there, and perhaps the room of the first name beside it.
void TestRetry::earlierLosslessPartialFile()
{
    QFETCH(qint64, id);
    QFETCH(QString, extension);
    AppFixture fx;
    auto window = fx.makeWindow();
    listAndSelect(window.get(), QStringLiteral("song-%1").arg(id));
    const ItemData song = AppFixture::listedSong(window.get());
    const QStringList artistNames = shownModel(window.get())->index(0, 0).data(ArtistNamesRole).toStringList();
    const QByteArray audio = QByteArray::fromStdString(fx.server().audioBytes(song.id.toStdString(), true));
    const qint64 half = audio.size() / 2;
    const QString artists = fileArtistsText(artistNames);
    const QString target = Folder + songFileName(artists, song.name, true, extension);
    const QString first = Folder + songFileName(artists, song.name, true);
    const QByteArray room = tagRoom({song.name, artistNames, song.album, song.id, true});
    QVERIFY(leavePartialFile(target, audio.left(int(half)), song.id, true, 0));
    QVERIFY(leavePartialFile(first, room, song.id, true, room.size()));
    fx.server().clearRequests();

    pressDownload(window.get(), High);
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), QStringLiteral("下载"), BatchTimeoutMs);

    QCOMPARE(folded(rangesAsked(fx)), QStringList{rangeFrom(half)});
    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, song, true)), outcomeName(SongOutcome::Saved));
    QCOMPARE(QDir(Folder).entryList(QDir::Files), QStringList{QFileInfo(target).fileName()});
    QCOMPARE(readBackTags(target).songId, QStringList{song.id});
}

QTEST_MAIN(TestRetry)
#include "tst_retry.moc"
