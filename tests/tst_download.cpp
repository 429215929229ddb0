// SPDX-License-Identifier: MIT
// The download driver through the window, against the stand-in: queue order, button texts,
// file names and bytes, what reaches the wire, failures, faults and progress.
#include "app/mainwindow.h"
#include "download/downloadfiles.h"
#include "download/downloadmanager.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/popups.h"
#include "support/savedsong.h"
#include "support/songoutcome.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using standin::Fault;
using standin::faultId;

namespace {
// The button's text outside a batch. During a batch it shows finished and total songs, such as
// "0/2", so its return is what the tests wait for.
const QString idle = QStringLiteral("下载");
// The longest wait for a list to fill or for a whole batch to end.
constexpr int BatchTimeoutMs = 20000;

// Builds the id of a test song from a range, the fault it shows and a parameter n, in the string
// form that ItemData uses.
QString songId(std::int64_t base, Fault fault, int n = 0)
{
    return QString::number(faultId(base, fault, n));
}

// Asked of the view at each call, so the helpers below look at whatever list is shown at that
// moment.
QAbstractItemModel *shownModel(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView")->model();
}

// Returns a copy. Tests take it before a download when they need the song's name later, whatever
// the list shows by then.
ItemData rowSong(MainWindow *window, int row)
{
    return itemDataFromVariant(shownModel(window)->index(row, 0).data(SongRole));
}

// Returns the first row with the id, or -1 when the list does not contain it.
int rowOfSong(MainWindow *window, const QString &id)
{
    for (int row = 0; row < shownModel(window)->rowCount(); ++row) {
        if (rowSong(window, row).id == id)
            return row;
    }
    return -1;
}

// Returned as a QVariant because callers read it both as int, to compare with ProgressNone, and as
// unsigned.
QVariant rowProgress(MainWindow *window, int row)
{
    return shownModel(window)->index(row, 0).data(ProgressRole);
}

// The song's file in the default download folder, named as the user sees it.
QString songFile(AppFixture &fx, const ItemData &song, bool highQuality)
{
    // The path is relative, so it refers to the current working folder. The prefix "Miusc/" has
    // six characters, which the tests drop with mid(6) when they compare bare names.
    return QStringLiteral("Miusc/") + savedFileName(fx.server(), song, highQuality);
}

// An absent file gives an empty array. Comparisons with expected audio or log text then fail.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One entry of log.txt: the song's name in the local encoding, directly followed by the fixed
// text, without a space between them.
QByteArray failureLine(const QString &name)
{
    return name.toLocal8Bit() + QByteArrayLiteral("download File fail!\n");
}

// The bytes the server holds for this song and quality, which a saved file must contain behind its
// tag.
QByteArray audio(AppFixture &fx, const QString &id, bool highQuality)
{
    return QByteArray::fromStdString(fx.server().audioBytes(id.toStdString(), highQuality));
}

QString buttonText(MainWindow *window)
{
    return AppFixture::widget<QPushButton>(window, "pushButton")->text();
}

// Ctrl-click order: each row is added to the selection after the ones before it.
void selectSongs(MainWindow *window, const QStringList &ids)
{
    QItemSelectionModel *selection = AppFixture::widget<QListView>(window, "listView")->selectionModel();
    // A selection left from an earlier call would otherwise join the new one.
    selection->clearSelection();
    for (const QString &id : ids) {
        const int row = rowOfSong(window, id);
        // An id that is not in the list fails the test by name instead of selecting an invalid
        // index.
        QVERIFY2(row >= 0, qPrintable(id));
        // Select adds the row without clearing the others, which builds up the order the batch
        // tests depend on.
        selection->select(shownModel(window)->index(row, 0), QItemSelectionModel::Select);
    }
}

// Waits for the first rows to appear. A test that needs a list of known length waits for that
// count itself, as the playlist tests do with 15.
void searchFor(MainWindow *window, const QString &keyword)
{
    AppFixture::search(window, keyword);
    QTRY_VERIFY_WITH_TIMEOUT(shownModel(window)->rowCount() > 0, BatchTimeoutMs);
}

// Selects the songs, sets the quality switch and presses "下载", then waits for the batch to end.
// A batch of songs all saved already ends within the press.
void downloadSongs(MainWindow *window, const QStringList &ids, bool highQuality, bool allSaved = false)
{
    // The switch is set before the press, because the quality is taken when songs are asked for,
    // not when their turn comes.
    AppFixture::widget<QCheckBox>(window, "checkBox")->setChecked(highQuality);
    selectSongs(window, ids);
    QTest::mouseClick(AppFixture::widget<QPushButton>(window, "pushButton"), Qt::LeftButton);
    // Read right after the press, with no event loop in between: two songs show "0/2" at once, and
    // a batch with nothing to fetch is idle again.
    QCOMPARE(buttonText(window), allSaved ? idle : QStringLiteral("0/%1").arg(ids.size()));
    // The wait runs the event loop. Transfers proceed in it, and so do actions planted with
    // whenReady.
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window), idle, BatchTimeoutMs);
}

// Runs `action` once, as soon as `ready` holds, from inside whatever event loop is running.
void whenReady(QObject *context, const std::function<bool()> &ready, const std::function<void()> &action)
{
    // A child of the context, so the polling ends with the window even if the condition never
    // becomes true.
    auto *poll = new QTimer(context);
    poll->setInterval(5);
    // The functions are copied into the connection, but what they capture by reference belongs to
    // the test, so the test has to wait inside its own scope. If the condition never holds, the
    // action silently does not run; that is why tests record a flag in it and check it afterwards.
    QObject::connect(poll, &QTimer::timeout, context, [poll, ready, action] {
        if (!ready())
            return;
        // Stopped before the action, because the action may open a menu or a dialog with its own
        // event loop, in which the timer would fire again and repeat it.
        poll->stop();
        // The timer cannot be deleted directly inside its own signal, so deletion is left to the
        // event loop.
        poll->deleteLater();
        action();
    });
    poll->start();
}

// Every progress value written into a row of the shown list, and every count the queue told.
class ProgressLog
{
public:
    struct Entry
    {
        QString songId;
        QVariant value;
    };

    explicit ProgressLog(MainWindow *window)
    {
        // The count as the manager tells it: the button shows it at most once a frame. A song is
        // counted once it is saved, on a worker, and the next one may have begun by then.
        QObject::connect(window->findChild<DownloadManager *>(), &DownloadManager::counterChanged, window,
                         [this](const QString &text) {
                             if (m_counts.isEmpty() || m_counts.last() != text)
                                 m_counts.append(text);
                         });
        QObject::connect(shownModel(window), &QAbstractItemModel::dataChanged, window,
                         [this, window](const QModelIndex &first, const QModelIndex &last, const QVector<int> &roles) {
                             if (!roles.contains(ProgressRole))
                                 return;
                             for (int row = first.row(); row <= last.row(); ++row) {
                                 m_entries.append({rowSong(window, row).id, rowProgress(window, row)});
                             }
                         });
    }

    // Keeps repeats and order, unlike the folded lists below, so a test can look at the first, the
    // last and every value between.
    QVariantList values(const QString &id) const
    {
        QVariantList result;
        for (const Entry &entry : m_entries) {
            if (entry.songId == id)
                result.append(entry.value);
        }
        return result;
    }

    // The counts the queue told, repeats folded.
    QStringList counts() const { return m_counts; }

    // The songs whose rows received progress, in order, repeats folded.
    QStringList songs() const
    {
        QStringList result;
        for (const Entry &entry : m_entries) {
            if (result.isEmpty() || result.last() != entry.songId)
                result.append(entry.songId);
        }
        return result;
    }

private:
    QStringList m_counts;
    QVector<Entry> m_entries;
};

// Gives lines such as "GET /audio/186001.mp3" in the order of arrival, so one comparison checks
// method, target, order and number of requests.
QStringList targetsOf(const QVector<standin::RecordedRequest> &requests)
{
    QStringList targets;
    for (const standin::RecordedRequest &request : requests)
        targets.append(QString::fromStdString(request.method + ' ' + request.target));
    return targets;
}

// A list of pairs, not a map: the order of the headers and repeated names stay visible to the
// comparison.
QList<QPair<QByteArray, QByteArray>> headersOf(const standin::RecordedRequest &request)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    for (const auto &header : request.headers)
        headers.append({QByteArray::fromStdString(header.first), QByteArray::fromStdString(header.second)});
    return headers;
}

// Sorted by code point, as QStringList::sort() sorts the expected names.
// The lyrics saved beside songs are left out: tst_songextras follows them.
QStringList folderEntries(const QString &path)
{
    QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const QString &name) { return name.endsWith(QLatin1String(".lrc")); }),
                  entries.end());
    entries.sort();
    return entries;
}

// Sets or clears the file's append-only attribute; false where the file system has none.
bool setAppendOnly(const QString &path, bool on)
{
    // Reading rights are enough here, since the attribute is changed through ioctl and not by
    // writing to the file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    // The present flags are read first and one bit is changed, so the file's other attributes
    // survive.
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    // Skipped when the flags could not be read, so a made-up value is not written back. Setting
    // the append-only bit also needs the privilege for it, without which this call fails.
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// Takes its argument by value and returns the sorted copy, which lets an expected list be written
// in any order next to folderEntries.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}
} // namespace

class TestDownload : public QObject
{
    Q_OBJECT

private slots:
    void batchInSelectionOrder_data();
    void batchInSelectionOrder();
    void requestsOnTheWire_data();
    void requestsOnTheWire();
    void failedEntry_data();
    void failedEntry();
    void songsWithoutIdEachEnd();
    void completedTransfer_data();
    void completedTransfer();
    void noTotalShowsNoBar();
    void stateShownInNewList();
    void earlierFileReplacedWhole();
    void qualityFixedWhenAsked();
    void waitingStartSurvivesOtherRequests_data();
    void waitingStartSurvivesOtherRequests();
    void requestDuringAddressWaitJoinsQueue_data();
    void requestDuringAddressWaitJoinsQueue();
    void namesStayInFolder_data();
    void namesStayInFolder();
    void failedRenameKeepsEarlierFile();
    void failureLogInEntryFolder();
    void sameNameInLaterBatch();
    void sameNameAfterChoosingTheFolder();
    void windowClosedDuringTransfer();
    void queueContinuedInTheNextRun();
    void chosenFolderUsedAtNextStart();
    void songsJoinTheRunningBatch();
    void buttonCountsEndedSongs();
    void savedSongSkippedWithoutRequest_data();
    void savedSongSkippedWithoutRequest();
    void rowsShowSavedAtListFill();
    void failedMarkClearedWhenAskedAgain();
    void playlistBatchLeavesPlaylistFile();
    void otherQualityStaysSaved();
    void playlistFileNotWritten();
};

void TestDownload::batchInSelectionOrder_data()
{
    QTest::addColumn<bool>("highQuality");
    QTest::newRow("normal quality") << false;
    QTest::newRow("high quality") << true;
}

void TestDownload::batchInSelectionOrder()
{
    QFETCH(bool, highQuality);
    AppFixture fx;
    // The test follows the queue's songs one after the other.
    fx.setParallel(1);
    auto window = fx.makeWindow();
    searchFor(window.get(), QString());
    const ItemData fifth = rowSong(window.get(), 5);
    const ItemData second = rowSong(window.get(), 2);
    ProgressLog progress(window.get());

    downloadSongs(window.get(), {fifth.id, second.id}, highQuality);

    QCOMPARE(progress.songs(), QStringList({fifth.id, second.id}));
    QCOMPARE(progress.counts(), QStringList({"0/2", "1/2", "下载"}));
    const QString audioPath = highQuality ? QStringLiteral("/audio/hq/") : QStringLiteral("/audio/");
    QCOMPARE(targetsOf(fx.requests(audioPath)),
             QStringList({"GET " + audioPath + fifth.id + ".mp3", "GET " + audioPath + second.id + ".mp3"}));
    for (const ItemData &song : {fifth, second}) {
        QCOMPARE(audioAfterTag(songFile(fx, song, highQuality)), audio(fx, song.id, highQuality));
        QCOMPARE(rowProgress(window.get(), rowOfSong(window.get(), song.id)).toInt(), ProgressBarWidth);
    }
    QCOMPARE(rowProgress(window.get(), 0).toInt(), ProgressNone);
    QCOMPARE(folderEntries(QStringLiteral("Miusc")).size(), 2);
}

void TestDownload::requestsOnTheWire_data()
{
    QTest::addColumn<bool>("highQuality");
    QTest::newRow("media redirect HEAD") << false;
    QTest::newRow("link proxy POST") << true;
}

void TestDownload::requestsOnTheWire()
{
    QFETCH(bool, highQuality);
    AppFixture fx;
    auto window = fx.makeWindow();
    const QString id = QStringLiteral("186003");
    searchFor(window.get(), QStringLiteral("song-") + id);
    // Drops what the search sent, so the requests examined below come from the download.
    fx.server().clearRequests();

    downloadSongs(window.get(), {id}, highQuality);

    if (!highQuality) {
        const auto heads = fx.requests(QStringLiteral("/song/media/outer/url"));
        QCOMPARE(targetsOf(heads), QStringList({"HEAD /song/media/outer/url?id=" + id + ".mp3"}));
        // The HTTP layer adds Host, Accept-Encoding and Accept-Language of its own.
        auto headers = headersOf(heads.first());
        const QByteArrayList added = {"Host", "Accept-Encoding", "Accept-Language"};
        // The headers the HTTP layer adds itself are taken out, so the comparison covers those the
        // program sets, in their order.
        headers.erase(std::remove_if(headers.begin(), headers.end(),
                                     [&](const auto &header) { return added.contains(header.first); }),
                      headers.end());
        QCOMPARE(headers,
                 (QList<QPair<QByteArray, QByteArray>>{
                     {"Connection", "keep-alive"},
                     {"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                                    "Gecko) Chrome/75.0.3770.100 Safari/537.36"}}));
        // The normal quality does not use the link proxy, so the checks below do not apply.
        return;
    }
    const auto posts = fx.server().requests("proxy");
    QCOMPARE(posts.size(), size_t(1));
    const standin::RecordedRequest &post = posts.front();
    QCOMPARE(QString::fromStdString(post.method + ' ' + post.target), QStringLiteral("POST /api.php?"));
    const QByteArray proxyHost = QByteArray::fromStdString(fx.server().proxyHost());
    // With id 186003 the body is 34 bytes long: 13 before the id, 6 for it and 15 after it.
    // Content-Length must announce the same number.
    const QByteArray body = "types=url&id=" + id.toUtf8() + "&source=netease";
    QCOMPARE(QByteArray::fromStdString(post.body), body);
    // Here nothing is filtered out: the complete header list has to match, in this order.
    QCOMPARE(headersOf(post),
             (QList<QPair<QByteArray, QByteArray>>{
                 {"Host", proxyHost},
                 {"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"},
                 {"Connection", "keep-alive"},
                 {"Accept", "application/json, text/javascript, */*; q=0.01"},
                 {"Origin", "http://" + proxyHost},
                 {"User-Agent", "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                "Chrome/63.0.3239.132 Safari/537.36"},
                 {"Accept-Encoding", "gzip, deflate"},
                 {"Accept-Language", "zh-CN,zh;q=0.9"},
                 {"X-Requested-With", "XMLHttpRequest"},
                 {"Content-Length", QByteArray::number(body.size())}}));
}

void TestDownload::failedEntry_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("following");
    QTest::addColumn<bool>("highQuality");
    QTest::addColumn<QString>("reason"); // what the failed row says, after "下载失败："

    const QString faults = QStringLiteral("fault-songs");
    // Songs of the proxy range redirect normally, those of the redirect range resolve normally.
    const QString normalPartner = songId(standin::ProxyFaultBase, Fault::Http500);
    const QString highPartner = songId(standin::RedirectFaultBase, Fault::Http500);
    const QString noAudio = QStringLiteral("没有音频");
    const QString serverError = QStringLiteral("服务器出错");
    const QString noLink = QStringLiteral("获取链接失败");
    const QString noHighQuality = QStringLiteral("没有高品质版本");

    QTest::newRow("not-found page") << "" << "186022" << "186001" << false << noAudio;
    QTest::newRow("proxy: empty url") << "" << "186005" << "186001" << true << noHighQuality;
    // Each range fails at its own step; the proxy range in high quality, the others in normal.
    auto fault = [&](const char *name, std::int64_t base, Fault fault, int n, const QString &reason) {
        const bool high = base == standin::ProxyFaultBase;
        QTest::newRow(name) << faults << songId(base, fault, n) << (high ? highPartner : normalPartner) << high << reason;
    };
    const std::int64_t head = standin::RedirectFaultBase;
    fault("HEAD: status 500", head, Fault::Http500, 0, serverError);
    fault("HEAD: empty Location", head, Fault::Empty, 0, noAudio);
    fault("HEAD: no Location", head, Fault::NoLocation, 0, noAudio);
    fault("HEAD: Location file://", head, Fault::FileLocation, 0, noAudio);
    fault("HEAD: Location gst-pipeline:", head, Fault::PipelineLocation, 0, noAudio);
    const std::int64_t proxy = standin::ProxyFaultBase;
    fault("proxy: status 500", proxy, Fault::Http500, 0, noLink);
    fault("proxy: not JSON", proxy, Fault::NotJson, 0, noLink);
    fault("proxy: url is a number", proxy, Fault::Mistyped, 0, noLink);
    fault("proxy: no url", proxy, Fault::NoUrl, 0, noHighQuality);
    fault("proxy: stall", proxy, Fault::Stall, 10, noLink);
    fault("proxy: reset", proxy, Fault::Reset, 10, noLink);
    fault("proxy: url file://", proxy, Fault::FileLocation, 0, noAudio);
    const std::int64_t transfer = standin::AudioFaultBase;
    fault("GET: status 500", transfer, Fault::Http500, 0, serverError);
    fault("GET: stall", transfer, Fault::Stall, 1000, QStringLiteral("传输中断"));
    fault("GET: reset", transfer, Fault::Reset, 2000, QStringLiteral("传输中断"));
}

void TestDownload::failedEntry()
{
    QFETCH(QString, keyword);
    QFETCH(QString, failing);
    QFETCH(QString, following);
    QFETCH(bool, highQuality);
    QFETCH(QString, reason);
    AppFixture fx(500);
    auto window = fx.makeWindow();
    searchFor(window.get(), keyword);
    const ItemData failed = rowSong(window.get(), rowOfSong(window.get(), failing));
    const ItemData next = rowSong(window.get(), rowOfSong(window.get(), following));

    downloadSongs(window.get(), {failing, following}, highQuality);

    QCOMPARE(fileBytes(QStringLiteral("Miusc/log.txt")), failureLine(failed.name));
    QCOMPARE(audioAfterTag(songFile(fx, next, highQuality)), audio(fx, following, highQuality));
    // Nothing under the failed song's name, not even a partial file.
    QCOMPARE(folderEntries(QStringLiteral("Miusc")),
             sorted({QStringLiteral("log.txt"), songFile(fx, next, highQuality).mid(6)}));
    // The failed row says so without log.txt; the saved one does not.
    const QModelIndex row = shownModel(window.get())->index(rowOfSong(window.get(), failing), 0);
    QCOMPARE(row.data(FailureRole).toString(), reason);
    QCOMPARE(row.data(ProgressRole).toInt(), ProgressNone);
    // The tool tip keeps the song's fields and ends with why its download failed.
    QVERIFY2(row.data(Qt::ToolTipRole).toString().endsWith(QStringLiteral("<br>下载失败：") + reason + QStringLiteral("</qt>")),
             qPrintable(row.data(Qt::ToolTipRole).toString()));
    QVERIFY2(row.data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral("，下载失败：") + reason),
             qPrintable(row.data(Qt::AccessibleTextRole).toString()));
    const QModelIndex saved = shownModel(window.get())->index(rowOfSong(window.get(), following), 0);
    QCOMPARE(saved.data(FailureRole).toString(), QString());
    QVERIFY(!saved.data(Qt::ToolTipRole).toString().contains(QStringLiteral("下载失败")));
    // The batch's end says how many failed and where the log is.
    auto *tip = AppFixture::widget<QLabel>(window.get(), "label_errorTip");
    QCOMPARE(tip->text(), QStringLiteral("1 首下载失败"));
    QVERIFY(tip->fontMetrics().horizontalAdvance(QStringLiteral("99 首下载失败")) <= tip->width());
    QCOMPARE(tip->toolTip(), QStringLiteral("详见 log.txt：") + QDir(fx.workDir()).filePath(QStringLiteral("Miusc")));
    QCOMPARE(AppFixture::shownToolTip(tip), tip->toolTip());
    // The next batch begins with the line cleared; without failures it stays so.
    downloadSongs(window.get(), {following}, highQuality, true);
    QCOMPARE(tip->text(), QString());
    QCOMPARE(tip->toolTip(), QString());
}

// A reply of the wrong shape leaves songs without an id: they are refused, marked and named in
// log.txt, and nothing is asked for them; the songs with ids beside them are downloaded. Every
// song asked for is saved or named in log.txt.
void TestDownload::songsWithoutIdEachEnd()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    searchFor(window.get(), QString::fromStdString(standin::faultKeyword(Fault::Mistyped)));
    QAbstractItemModel *model = shownModel(window.get());
    QStringList refused;
    QStringList withId;
    for (int row = 0; row < model->rowCount(); ++row) {
        const ItemData song = rowSong(window.get(), row);
        (song.id == QLatin1String("0") || song.id.startsWith(QLatin1Char('-')) ? refused : withId) << song.id;
    }
    QVERIFY2(refused.count(QStringLiteral("0")) >= 2, qPrintable(refused.join(QLatin1Char(','))));
    QVERIFY(withId.contains(QStringLiteral("186005")));
    AppFixture::widget<QListView>(window.get(), "listView")->selectAll();
    fx.server().clearRequests();

    QTest::mouseClick(AppFixture::widget<QPushButton>(window.get(), "pushButton"), Qt::LeftButton);
    QCOMPARE(buttonText(window.get()), QStringLiteral("0/%1").arg(withId.size()));
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), idle, BatchTimeoutMs);

    const QList<QByteArray> logLines = fileBytes(QStringLiteral("Miusc/log.txt")).split('\n');
    int failed = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        const ItemData song = rowSong(window.get(), row);
        const QModelIndex index = model->index(row, 0);
        const bool named = logLines.contains(failureLine(song.name).chopped(1));
        const bool saved = rowProgress(window.get(), row).toInt() == ProgressBarWidth;
        failed += saved ? 0 : 1;
        if (refused.contains(song.id)) {
            QCOMPARE(index.data(FailureRole).toString(), QStringLiteral("没有歌曲编号"));
            QVERIFY2(index.data(Qt::ToolTipRole).toString().endsWith(QStringLiteral("下载失败：没有歌曲编号</qt>")),
                     qPrintable(index.data(Qt::ToolTipRole).toString()));
            QVERIFY2(named, qPrintable(song.name));
            QVERIFY(!saved);
        } else {
            QVERIFY2(named || saved, qPrintable(song.name));
        }
    }
    QCOMPARE(logLines.size() - 1, failed);
    // The reply's own artists name the file, not the catalogue's.
    QCOMPARE(QDir(QStringLiteral("Miusc")).entryList({QStringLiteral("Fine-  Fine song.mp3")}, QDir::Files).size(), 1);
    // Not one request for a song without an id, at any step.
    for (const standin::RecordedRequest &request : fx.server().requests()) {
        for (const QString &id : qAsConst(refused)) {
            const std::string text = id.toStdString();
            QVERIFY2(request.target.find("id=" + text + ".mp3") == std::string::npos
                         && request.target.find("/" + text + ".mp3") == std::string::npos
                         && request.body.find("id=" + text + "&") == std::string::npos,
                     request.target.c_str());
        }
    }
    auto *tip = AppFixture::widget<QLabel>(window.get(), "label_errorTip");
    QCOMPARE(tip->text(), QStringLiteral("%1 首下载失败").arg(failed));
}

void TestDownload::completedTransfer_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("highQuality");
    // These answers are unusual but complete, so each song must be saved whole and count as a
    // success.
    QTest::newRow("proxy answer gzip-encoded") << songId(standin::ProxyFaultBase, Fault::Gzip) << true;
    QTest::newRow("proxy answer delayed") << songId(standin::ProxyFaultBase, Fault::Delay, 1000) << true;
    QTest::newRow("HEAD answer delayed") << songId(standin::RedirectFaultBase, Fault::Delay, 1000) << false;
    QTest::newRow("chunked, no Content-Length") << songId(standin::AudioFaultBase, Fault::Chunked) << true;
    QTest::newRow("ended by close, no Content-Length") << songId(standin::AudioFaultBase, Fault::Unannounced) << false;
    QTest::newRow("dripping") << songId(standin::AudioFaultBase, Fault::Drip) << false;
    // 16 MiB from memory in one write, far ahead of the file writes and the read buffer.
    QTest::newRow("whole song in one write") << QString::number(standin::FastSongBase + 16) << false;
}

void TestDownload::completedTransfer()
{
    QFETCH(QString, id);
    QFETCH(bool, highQuality);
    AppFixture fx;
    auto window = fx.makeWindow();
    searchFor(window.get(), QStringLiteral("song-") + id);
    const ItemData song = rowSong(window.get(), rowOfSong(window.get(), id));
    ProgressLog progress(window.get());

    downloadSongs(window.get(), {id}, highQuality);

    // Compares every byte behind the tag, so a chunk that is missing, doubled or out of place
    // shows.
    QCOMPARE(audioAfterTag(songFile(fx, song, highQuality)), audio(fx, id, highQuality));
    // The log is created by a failure; its absence says that no attempt failed on the way.
    QVERIFY(!QFile::exists(QStringLiteral("Miusc/log.txt")));
    const QVariantList values = progress.values(id);
    QVERIFY(!values.isEmpty());
    // The last write has to be the full width. A late progress signal after the end would put a
    // bar back into the row.
    QCOMPARE(values.last().toInt(), ProgressBarWidth);
    QCOMPARE(rowProgress(window.get(), rowOfSong(window.get(), id)).toInt(), ProgressBarWidth);
}

void TestDownload::noTotalShowsNoBar()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    // Slow pieces without Content-Length: progress arrives while the total is still unknown.
    const QString id = songId(standin::AudioFaultBase, Fault::Unannounced, 256);
    searchFor(window.get(), QStringLiteral("song-") + id);
    const ItemData song = rowSong(window.get(), 0);
    ProgressLog progress(window.get());

    downloadSongs(window.get(), {id}, false);

    QCOMPARE(audioAfterTag(songFile(fx, song, false)), audio(fx, id, false));
    // No partial bar while the total is unknown; Qt announces the total only with the last bytes.
    const QVariantList values = progress.values(id);
    // At least the starting 0 and the finished value. A single entry would mean that nothing was
    // written while the total was unknown.
    QVERIFY(values.size() >= 2);
    QCOMPARE(values.first().toUInt(), 0u);
    QCOMPARE(values.last().toInt(), ProgressBarWidth);
    // A value between the two would be a bar drawn from a total that is not known yet.
    for (const QVariant &value : values)
        QVERIFY2(value.toUInt() == 0u || value.toInt() == ProgressBarWidth, qPrintable(value.toString()));
}

// A list filled while a batch runs shows each song's download as the manager holds it, and what
// the batch tells afterwards reaches its rows: searching the same keyword again loses nothing.
void TestDownload::stateShownInNewList()
{
    AppFixture fx;
    // The test follows the queue's songs one after the other.
    fx.setParallel(1);
    auto window = fx.makeWindow();
    const QString failing = songId(standin::AudioFaultBase, Fault::NotJson);
    // Small pieces, so that the song is still arriving while the list is searched again.
    const QString dripping = songId(standin::AudioFaultBase, Fault::Drip, 32);
    const QString queued = QStringLiteral("186003");
    const QString keyword = QStringLiteral("song-%1,%2,%3").arg(failing, dripping, queued);
    searchFor(window.get(), keyword);
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(shownModel(window.get()));
    QVERIFY(proxy);
    const auto rowData = [&](const QString &id, int role) { return shownModel(window.get())->index(rowOfSong(window.get(), id), 0).data(role); };
    QAbstractItemModel *firstList = proxy->sourceModel();
    QString failure;
    QVariant drippingBar;
    bool queuedShown = false;
    QString failureShown;
    // Once the song in transfer shows its bar.
    whenReady(window.get(), [&] { return rowData(dripping, ProgressRole).toUInt() < uint(ProgressBarWidth); }, [&] {
        failure = rowData(failing, FailureRole).toString();
        AppFixture::search(window.get(), keyword);
        drippingBar = rowData(dripping, ProgressRole);
        queuedShown = rowData(queued, QueuedRole).toBool()
            && rowData(queued, Qt::AccessibleTextRole).toString().endsWith(QStringLiteral("等待下载"));
        failureShown = rowData(failing, FailureRole).toString();
    });

    downloadSongs(window.get(), {failing, dripping, queued}, false);

    QVERIFY(proxy->sourceModel() != firstList);
    QVERIFY(!failure.isEmpty());
    QVERIFY2(drippingBar.isValid() && drippingBar.toUInt() < uint(ProgressBarWidth), qPrintable(drippingBar.toString()));
    QVERIFY(queuedShown);
    QCOMPARE(failureShown, failure);
    // What the batch told after the list was filled reached the new list's rows.
    QCOMPARE(rowData(dripping, ProgressRole).toInt(), ProgressBarWidth);
    QCOMPARE(rowData(queued, ProgressRole).toInt(), ProgressBarWidth);
    QVERIFY(!rowData(queued, QueuedRole).toBool());
    QCOMPARE(rowData(failing, FailureRole).toString(), failure);
}

void TestDownload::earlierFileReplacedWhole()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    // The dripping transfer lasts long enough for the stale file to be put in place while it runs.
    const QString id = songId(standin::AudioFaultBase, Fault::Drip);
    searchFor(window.get(), QStringLiteral("song-") + id);
    const QString path = songFile(fx, rowSong(window.get(), 0), false);
    QVERIFY(QDir().mkpath(QStringLiteral("Miusc")));
    // Fills a file with 50000 times "x", which is easy to tell from the audio, and reports whether
    // all of it was written.
    const auto writeStale = [](const QString &stale) {
        QFile file(stale);
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray(50000, 'x')) == 50000;
    };
    // A partial file left from before must be started afresh; appending to it would keep the "x"
    // bytes in the result.
    QVERIFY(writeStale(partialFilePath(path)));
    // A file under the name before the batch starts would count as the song saved; one that
    // appears while the song arrives is replaced.
    bool written = false;
    // The partial file no longer begins with "x" behind the tag once the new download has taken it
    // over. That is the sign that the batch has started and looked for saved songs already.
    whenReady(window.get(), [&] { return !audioAfterTag(partialFilePath(path)).startsWith('x'); },
              [&] { written = writeStale(path); });

    downloadSongs(window.get(), {id}, false);

    // Without this the test could pass although the stale file was never written.
    QVERIFY(written);
    QCOMPARE(audioAfterTag(path), audio(fx, id, false));
    // One entry is left: the partial file has become the song's file instead of staying beside it.
    QCOMPARE(folderEntries(QStringLiteral("Miusc")), QStringList({path.mid(6)}));
}

void TestDownload::qualityFixedWhenAsked()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    searchFor(window.get(), QStringLiteral("fault-songs"));
    const QString dripping = songId(standin::AudioFaultBase, Fault::Drip);
    // Resolves through the proxy normally; only its media redirect misbehaves.
    const QString following = songId(standin::RedirectFaultBase, Fault::Http500);
    auto *checkBox = AppFixture::widget<QCheckBox>(window.get(), "checkBox");
    auto *button = AppFixture::widget<QPushButton>(window.get(), "pushButton");
    // While the first song is still arriving, the switch flips and the second song is asked for.
    bool asked = false;
    // The download folder did not exist before, so its appearance shows that the first song's
    // download is under way.
    whenReady(window.get(), [&] { return QFile::exists(QStringLiteral("Miusc")); }, [&] {
        // The order matters: the switch has to be on before the press, so that the second song is
        // asked for in high quality.
        checkBox->setChecked(true);
        selectSongs(window.get(), {following});
        QTest::mouseClick(button, Qt::LeftButton);
        // "0/2" shows that the song joined the running batch. The result is kept in a flag and
        // checked after the wait.
        asked = buttonText(window.get()) == QLatin1String("0/2");
    });

    downloadSongs(window.get(), {dripping}, false);

    QVERIFY(asked);
    QVERIFY(checkBox->isChecked());
    QCOMPARE(audioAfterTag(songFile(fx, rowSong(window.get(), rowOfSong(window.get(), dripping)), false)),
             audio(fx, dripping, false));
    // Both qualities come out of one batch: the first song kept the normal one although the switch
    // was on before it ended.
    QCOMPARE(audioAfterTag(songFile(fx, rowSong(window.get(), rowOfSong(window.get(), following)), true)),
             audio(fx, following, true));
    QCOMPARE(folderEntries(QStringLiteral("Miusc")).size(), 2);
}

void TestDownload::waitingStartSurvivesOtherRequests_data()
{
    QTest::addColumn<bool>("highQuality");
    QTest::addColumn<QString>("interruption");
    const QStringList interruptions = {"search line edit", "playlist load"};
    for (const QString &interruption : interruptions) {
        QTest::addRow("HEAD wait, %s", qPrintable(interruption)) << false << interruption;
        QTest::addRow("proxy wait, %s", qPrintable(interruption)) << true << interruption;
    }
}

void TestDownload::waitingStartSurvivesOtherRequests()
{
    QFETCH(bool, highQuality);
    QFETCH(QString, interruption);
    AppFixture fx;
    auto window = fx.makeWindow();
    searchFor(window.get(), QStringLiteral("fault-songs"));
    const QString slow = highQuality ? songId(standin::ProxyFaultBase, Fault::Delay, 1000)
                                     : songId(standin::RedirectFaultBase, Fault::Delay, 1000);
    const ItemData song = rowSong(window.get(), rowOfSong(window.get(), slow));
    const QString waitingOn = highQuality ? QStringLiteral("/api.php") : QStringLiteral("/song/media/outer/url");
    const QString playlist = QString::fromStdString(fx.server().playlistLink(24381616));
    auto *line = AppFixture::widget<QLineEdit>(window.get(), "lineEdit");

    whenReady(window.get(), [&] { return !fx.requests(waitingOn).isEmpty(); }, [&] {
        if (interruption == QLatin1String("search line edit")) {
            QTest::keyClicks(line, QStringLiteral("ab"));
        } else {
            AppFixture::search(window.get(), playlist);
        }
    });
    downloadSongs(window.get(), {slow}, highQuality);

    QCOMPARE(audioAfterTag(songFile(fx, song, highQuality)), audio(fx, slow, highQuality));
    QCOMPARE(folderEntries(QStringLiteral("Miusc")), QStringList({songFile(fx, song, highQuality).mid(6)}));
    QCOMPARE(fx.requests(waitingOn).size(), 1);
    QCOMPARE(AppFixture::widget<QCheckBox>(window.get(), "checkBox")->isChecked(), highQuality);
    if (interruption == QLatin1String("playlist load")) {
        // The new list is shown; the song's progress never landed in any of its rows.
        QTRY_COMPARE_WITH_TIMEOUT(shownModel(window.get())->rowCount(), 15, BatchTimeoutMs);
        for (int row = 0; row < 15; ++row)
            QCOMPARE(rowProgress(window.get(), row).toInt(), ProgressNone);
    }
}

void TestDownload::requestDuringAddressWaitJoinsQueue_data()
{
    QTest::addColumn<bool>("highQuality");
    QTest::addColumn<bool>("byMenu"); // the other quality's menu entry, else the button
    for (const bool byMenu : {false, true}) {
        const char *by = byMenu ? "other quality's menu entry" : "download button";
        QTest::addRow("HEAD wait, %s", by) << false << byMenu;
        QTest::addRow("proxy wait, %s", by) << true << byMenu;
    }
}

void TestDownload::requestDuringAddressWaitJoinsQueue()
{
    QFETCH(bool, highQuality);
    QFETCH(bool, byMenu);
    AppFixture fx;
    auto window = fx.makeWindow();
    const QString slow = highQuality ? songId(standin::ProxyFaultBase, Fault::Delay, 1000)
                                     : songId(standin::RedirectFaultBase, Fault::Delay, 1000);
    const QString later = QStringLiteral("186003");
    searchFor(window.get(), QStringLiteral("song-%1,%2").arg(slow, later));
    const ItemData slowSong = rowSong(window.get(), rowOfSong(window.get(), slow));
    const ItemData laterSong = rowSong(window.get(), rowOfSong(window.get(), later));
    // The menu asks for the other quality; the running entry keeps its own.
    const bool laterHigh = byMenu ? !highQuality : highQuality;
    const QString waitingOn = highQuality ? QStringLiteral("/api.php") : QStringLiteral("/song/media/outer/url");
    QStringList countersInWait;

    whenReady(window.get(), [&] { return !fx.requests(waitingOn).isEmpty(); }, [&] {
        selectSongs(window.get(), {later});
        if (byMenu) {
            auto *view = AppFixture::widget<QListView>(window.get(), "listView");
            const QPoint row = view->visualRect(shownModel(window.get())->index(rowOfSong(window.get(), later), 0)).center();
            QVERIFY(rightClick(view->viewport(), row, [&](QMenu *menu) { chooseEntry(menu, laterHigh ? 1 : 0); }));
        } else {
            QTest::mouseClick(AppFixture::widget<QPushButton>(window.get(), "pushButton"), Qt::LeftButton);
        }
        countersInWait << buttonText(window.get());
    });
    downloadSongs(window.get(), {slow}, highQuality);

    // Asked for while the first song's address was awaited, the song waited its turn.
    QCOMPARE(countersInWait, QStringList({"0/2"}));
    QCOMPARE(audioAfterTag(songFile(fx, slowSong, highQuality)), audio(fx, slow, highQuality));
    QCOMPARE(audioAfterTag(songFile(fx, laterSong, laterHigh)), audio(fx, later, laterHigh));
    QCOMPARE(folderEntries(QStringLiteral("Miusc")),
             sorted({songFile(fx, slowSong, highQuality).mid(6), songFile(fx, laterSong, laterHigh).mid(6)}));
    QCOMPARE(fx.requests(waitingOn).size(), laterHigh == highQuality ? 2 : 1);
    for (const QString &id : {slow, later})
        QCOMPARE(rowProgress(window.get(), rowOfSong(window.get(), id)).toInt(), ProgressBarWidth);
    QCOMPARE(AppFixture::widget<QCheckBox>(window.get(), "checkBox")->isChecked(), laterHigh);
    QCOMPARE(AppFixture::widget<QLabel>(window.get(), "label_errorTip")->toolTip(), QString());
}

void TestDownload::namesStayInFolder_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("highQuality");
    QTest::addColumn<QStringList>("files"); // the file of each song, in the order of ids

    // "a/b" by "c/d" and "a\b" by "c\d" meet in one name; the later one takes its id beside it.
    // 300 x "A" and 300 x "L": only the first 219 bytes fit beside the suffixes.
    QTest::newRow("hostile names")
        << "hostile"
        << QStringList{"900001", "900002", "900003", "900004", "900005", "900006", "900007", "900008", "900009", "900010"}
        << false
        << QStringList{"__etc-  .._.._x.mp3", "c_d-  a_b.mp3", "_-  ...mp3", "aux-  con.mp3", "c_d-  a_b (900005).mp3",
                       QString(219, 'A') + ".mp3", "ctrl_bell-  tab_here_new line__.mp3", "prn -  nul..mp3",
                       " leading space-  trailing dot..mp3", "__-  _________.mp3"};
    // Shortened between whole characters; the two titles alike past the cut meet in one name.
    const QString stem = "Same Artist-  " + QString("Long").repeated(52).left(205);
    // The part before "(HD).mp3" has room for 219 bytes. The first name uses 9 + 70 x 3 = 219. The
    // second uses 4 + 53 x 4 = 216, and one more symbol would make 220. The third uses 10 + 69 x 3
    // = 217, an "e" with its accent being 3 bytes. The stem has 14 + 205 = 219.
    QTest::newRow("long names") << "long names" << QStringList{"900011", "900012", "900013", "900014", "900015"} << true
                                << QStringList{"歌手-  " + QString("长").repeated(70) + "(HD).mp3",
                                               "x-  " + QStringLiteral("\U0001F3B5").repeated(53) + "(HD).mp3",
                                               "Accents-  " + QStringLiteral("e\u0301").repeated(69) + "(HD).mp3",
                                               stem + "(HD).mp3", stem + " (900015)(HD).mp3"};
}

void TestDownload::namesStayInFolder()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, ids);
    QFETCH(bool, highQuality);
    QFETCH(QStringList, files);
    AppFixture fx;
    auto window = fx.makeWindow();
    searchFor(window.get(), keyword);

    downloadSongs(window.get(), ids, highQuality);

    // Every song saved into the folder itself; none failed, so there is no log. A checked quality
    // box is kept in window.ini.
    QStringList workFiles{QStringLiteral("Miusc"), QStringLiteral("queue.journal")};
    if (highQuality)
        workFiles.append(QStringLiteral("window.ini"));
    QCOMPARE(folderEntries(fx.workDir()), workFiles);
    QCOMPARE(folderEntries(QStringLiteral("Miusc")), sorted(files));
    for (int i = 0; i < ids.size(); ++i) {
        QVERIFY2(files.at(i).toUtf8().size() <= 255, qPrintable(files.at(i)));
        QCOMPARE(audioAfterTag(QStringLiteral("Miusc/") + files.at(i)), audio(fx, ids.at(i), highQuality));
    }
}

void TestDownload::failedRenameKeepsEarlierFile()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    searchFor(window.get(), QStringLiteral("fault-songs"));
    const QString dripping = songId(standin::AudioFaultBase, Fault::Drip);
    const ItemData song = rowSong(window.get(), rowOfSong(window.get(), dripping));
    const QString path = songFile(fx, song, false);
    const QByteArray earlier(50000, 'x');
    // Append-only, the partial file still takes every chunk, but cannot be renamed (or removed).
    // The flag needs a file system that keeps it and the right to set it; without both the test
    // says so and skips.
    QVERIFY(QDir().mkpath(QStringLiteral("Miusc")));
    // The flag is tried on a throwaway file first, so a system without it skips the test instead
    // of failing it.
    const QString probe = QStringLiteral("Miusc/append-only-probe");
    QVERIFY(QFile(probe).open(QIODevice::WriteOnly));
    const bool canSetFlag = setAppendOnly(probe, true);
    // While the flag is set the probe cannot be removed, so it has to be cleared before the next
    // step.
    QVERIFY(!canSetFlag || setAppendOnly(probe, false));
    QVERIFY(QFile::remove(probe));
    if (!canSetFlag)
        QSKIP("the append-only flag cannot be set here (file system or rights), so the rename cannot be made to fail");
    // The earlier file appears meanwhile: there before the start, it would count as the song.
    const QString partial = partialFilePath(path);
    bool appendOnly = false;
    whenReady(window.get(), [&] { return QFile::exists(partial); }, [&] {
        QFile file(path);
        // The flag goes on the partial file while it is being written: data can still be appended
        // to it, but the final rename is refused.
        appendOnly = file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size()
            && setAppendOnly(partial, true);
    });

    downloadSongs(window.get(), {dripping}, false);
    // Cleared before any check can end the test, since a file with the flag would also resist the
    // removal of the temporary folder.
    const bool cleared = setAppendOnly(partial, false);
    QVERIFY2(appendOnly, "the partial file did not take the append-only flag while it was written");
    QVERIFY(cleared);

    // The failed rename must leave the earlier file complete, neither emptied nor removed in
    // preparation.
    QCOMPARE(fileBytes(path), earlier);
    QCOMPARE(fileBytes(QStringLiteral("Miusc/log.txt")), failureLine(song.name));
    // All audio has arrived, yet the row does not count as saved, because the song is not under
    // its name.
    QCOMPARE(rowProgress(window.get(), rowOfSong(window.get(), dripping)).toInt(), ProgressNone);
}

void TestDownload::failureLogInEntryFolder()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    searchFor(window.get(), QStringLiteral("fault-songs"));
    // The transfer stops after some audio, which leaves time to choose another folder before the
    // failure is noticed.
    const QString stalling = songId(standin::AudioFaultBase, Fault::Stall, 1000);
    const ItemData song = rowSong(window.get(), rowOfSong(window.get(), stalling));
    const QString other = fx.workDir() + QStringLiteral("/other");
    QVERIFY(QDir().mkpath(other));
    bool chosen = false;
    // Another folder is chosen while the transfer stalls, before it fails.
    whenReady(window.get(), [&] { return !audioAfterTag(partialFilePath(songFile(fx, song, false))).isEmpty(); }, [&] {
        // The file dialog runs inside the wait of the batch; the timer that started this has been
        // stopped by then.
        chosen = chooseFolder(window.get(), [&](QFileDialog *dialog) { pickFolder(dialog, other); });
    });

    downloadSongs(window.get(), {stalling}, false);

    QVERIFY(chosen);
    // The choice is stored at once, with a slash at the end, although a batch is still running.
    QCOMPARE(fileBytes(QStringLiteral("config.ini")), (other + QLatin1Char('/')).toUtf8());
    // The log belongs to the folder in which the song was being saved, not to the one chosen
    // since.
    QCOMPARE(fileBytes(QStringLiteral("Miusc/log.txt")), failureLine(song.name));
    QCOMPARE(folderEntries(other), QStringList());
}

// Found by the soak (seed 461860137): a later batch's song of the same file name replaced the
// song an earlier batch had saved, which was then neither on disk nor logged.
void TestDownload::sameNameInLaterBatch()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    // Songs 900002 and 900005 have different titles and artists that become the same file name
    // once the slashes and backslashes are replaced.
    searchFor(window.get(), QStringLiteral("hostile"));

    downloadSongs(window.get(), {QStringLiteral("900002")}, false);
    downloadSongs(window.get(), {QStringLiteral("900005")}, false);
    // The same song again keeps its file.
    downloadSongs(window.get(), {QStringLiteral("900002")}, false, true);

    // The name with the id sorts first, because a space comes before a full stop.
    QCOMPARE(folderEntries(QStringLiteral("Miusc")),
             QStringList({QStringLiteral("c_d-  a_b (900005).mp3"), QStringLiteral("c_d-  a_b.mp3")}));
    // The names alone do not show which song is in which file, so the audio of both is compared.
    QCOMPARE(audioAfterTag(QStringLiteral("Miusc/c_d-  a_b.mp3")), audio(fx, QStringLiteral("900002"), false));
    QCOMPARE(audioAfterTag(QStringLiteral("Miusc/c_d-  a_b (900005).mp3")), audio(fx, QStringLiteral("900005"), false));
}

// Found by the soak (seed 3837390004): the chooser answered the default folder by its absolute
// path, and the later song of the same file name replaced the earlier one again.
void TestDownload::sameNameAfterChoosingTheFolder()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    searchFor(window.get(), QStringLiteral("hostile"));
    downloadSongs(window.get(), {QStringLiteral("900002")}, true);

    // The same folder as the default one, but written as an absolute path instead of the relative
    // "Miusc".
    const QString folder = QDir(fx.workDir()).filePath(QStringLiteral("Miusc"));
    QVERIFY(chooseFolder(window.get(), [&folder](QFileDialog *dialog) { pickFolder(dialog, folder); }));
    QCOMPARE(fileBytes(QStringLiteral("config.ini")), (folder + QLatin1Char('/')).toUtf8());
    // The earlier song must be recognised as the owner of its name although the folder is now
    // spelled differently.
    downloadSongs(window.get(), {QStringLiteral("900005")}, true);

    QCOMPARE(audioAfterTag(QStringLiteral("Miusc/c_d-  a_b(HD).mp3")), audio(fx, QStringLiteral("900002"), true));
    QCOMPARE(audioAfterTag(QStringLiteral("Miusc/c_d-  a_b (900005)(HD).mp3")), audio(fx, QStringLiteral("900005"), true));
}

void TestDownload::windowClosedDuringTransfer()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    searchFor(window.get(), QStringLiteral("fault-songs"));
    const QString stalling = songId(standin::AudioFaultBase, Fault::Stall, 1000);
    const ItemData song = rowSong(window.get(), rowOfSong(window.get(), stalling));
    // Selected and pressed directly, because downloadSongs would wait for the end of the batch.
    selectSongs(window.get(), {stalling});
    QTest::mouseClick(AppFixture::widget<QPushButton>(window.get(), "pushButton"), Qt::LeftButton);
    // Audio has arrived behind the room for the tag.
    QTRY_VERIFY_WITH_TIMEOUT(!audioAfterTag(songFile(fx, song, false) + QStringLiteral(".part")).isEmpty(), BatchTimeoutMs);

    // Destroys the window, and the download with it, in the middle of the transfer.
    window.reset();
    // Gives events that are still queued a chance to arrive after the window is gone; they must
    // not touch it.
    QCoreApplication::processEvents();

    // A song that is not complete may not appear under its final name, where a later start would
    // take it for saved.
    QVERIFY(!QFile::exists(songFile(fx, song, false)));
}

// A run that ends mid-transfer leaves its queue; the next window in the same work folder
// continues it by itself, the cut song by a Range request for the rest.
void TestDownload::queueContinuedInTheNextRun()
{
    AppFixture fx;
    // The test follows the queue's songs one after the other.
    fx.setParallel(1);
    const QStringList ids{songId(standin::AudioFaultBase, Fault::Drip), songId(standin::ProxyFaultBase, Fault::Http500),
                          songId(standin::ProxyFaultBase, Fault::Empty)};
    QVector<ItemData> songs;
    qint64 held = 0;
    {
        auto window = fx.makeWindow();
        searchFor(window.get(), QStringLiteral("fault-songs"));
        for (const QString &id : ids)
            songs.append(rowSong(window.get(), rowOfSong(window.get(), id)));
        selectSongs(window.get(), ids);
        QTest::mouseClick(AppFixture::widget<QPushButton>(window.get(), "pushButton"), Qt::LeftButton);
        const QString partial = songFile(fx, songs.first(), false) + QStringLiteral(".part");
        QTRY_VERIFY_WITH_TIMEOUT(!audioAfterTag(partial).isEmpty(), BatchTimeoutMs);
        window.reset();
        QCoreApplication::processEvents();
        held = audioAfterTag(partial).size();
    }
    for (const ItemData &song : qAsConst(songs))
        QVERIFY(!QFile::exists(songFile(fx, song, false)));
    fx.server().clearRequests();

    auto window = fx.makeWindow();

    QTRY_COMPARE(AppFixture::widget<QLabel>(window.get(), "label_errorTip")->text(),
                 QStringLiteral("继续上次未完成的下载：3 首"));
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), idle, BatchTimeoutMs);
    for (const ItemData &song : qAsConst(songs))
        QCOMPARE(audioAfterTag(songFile(fx, song, false)), audio(fx, song.id, false));
    const auto gets = fx.requests(QStringLiteral("/audio/") + ids.first());
    QCOMPARE(gets.size(), 1);
    QCOMPARE(QByteArray::fromStdString(gets.first().header("Range")), QByteArray("bytes=") + QByteArray::number(held) + '-');
    QCOMPARE(targetsOf(fx.requests(QStringLiteral("/audio/"))),
             QStringList({"GET /audio/" + ids.at(0) + ".mp3", "GET /audio/" + ids.at(1) + ".mp3",
                          "GET /audio/" + ids.at(2) + ".mp3"}));
}

void TestDownload::chosenFolderUsedAtNextStart()
{
    AppFixture fx;
    // This folder is not created by the test, so the download itself has to create it.
    const QString folder = fx.workDir() + QStringLiteral("/chosen/");
    QFile config(QStringLiteral("config.ini"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(folder.toUtf8());
    // Closed before the window is made, so the buffered path is in the file when the program
    // starts up.
    config.close();
    auto window = fx.makeWindow();
    const QString id = QStringLiteral("186001");
    searchFor(window.get(), QStringLiteral("song-") + id);
    const ItemData song = rowSong(window.get(), 0);

    downloadSongs(window.get(), {id}, false);

    QCOMPARE(audioAfterTag(folder + savedFileName(fx.server(), song, false)),
             audio(fx, id, false));
    // The default folder is not even created when another one is configured.
    QVERIFY(!QFile::exists(QStringLiteral("Miusc")));
}

// Songs fetched at the same time end in any order: the button counts those that ended, while
// the slow first one still arrives.
void TestDownload::buttonCountsEndedSongs()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const QString dripping = songId(standin::AudioFaultBase, Fault::Drip, 64);
    const QStringList ids = {dripping, QStringLiteral("186003"), QStringLiteral("186004")};
    searchFor(window.get(), QStringLiteral("song-") + ids.join(QLatin1Char(',')));
    const QString slowFile = songFile(fx, rowSong(window.get(), rowOfSong(window.get(), dripping)), false);
    selectSongs(window.get(), ids);
    QTest::mouseClick(AppFixture::widget<QPushButton>(window.get(), "pushButton"), Qt::LeftButton);
    QCOMPARE(buttonText(window.get()), QStringLiteral("0/3"));

    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), QStringLiteral("2/3"), BatchTimeoutMs);
    QVERIFY(!QFile::exists(slowFile));
    QVERIFY(QFile::exists(partialFilePath(slowFile)));
    QVERIFY(rowProgress(window.get(), rowOfSong(window.get(), dripping)) != QVariant(ProgressBarWidth));
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(window.get()), idle, BatchTimeoutMs);

    for (const QString &id : ids)
        QCOMPARE(audioAfterTag(songFile(fx, rowSong(window.get(), rowOfSong(window.get(), id)), false)), audio(fx, id, false));
}

void TestDownload::songsJoinTheRunningBatch()
{
    AppFixture fx;
    // The test follows the queue's songs one after the other.
    fx.setParallel(1);
    auto window = fx.makeWindow();
    searchFor(window.get(), QStringLiteral("fault-songs"));
    const QString dripping = songId(standin::AudioFaultBase, Fault::Drip);
    // Its link proxy misbehaves, its media redirect does not; the last one the other way round.
    const QString other = songId(standin::ProxyFaultBase, Fault::Http500);
    const QString last = songId(standin::RedirectFaultBase, Fault::Http500);
    auto *button = AppFixture::widget<QPushButton>(window.get(), "pushButton");
    auto *view = AppFixture::widget<QListView>(window.get(), "listView");
    ProgressLog progress(window.get());
    QStringList counters;
    bool chosen = false;
    // While the first song arrives: the running song again (not queued twice), another song
    // with it, then one more in high quality from the row menu.
    whenReady(window.get(), [&] { return QFile::exists(partialFilePath(songFile(fx, rowSong(window.get(), rowOfSong(window.get(), dripping)), false))); }, [&] {
        selectSongs(window.get(), {dripping});
        QTest::mouseClick(button, Qt::LeftButton);
        counters << buttonText(window.get());
        selectSongs(window.get(), {other, dripping});
        QTest::mouseClick(button, Qt::LeftButton);
        counters << buttonText(window.get());
        selectSongs(window.get(), {last});
        const QPoint row = view->visualRect(shownModel(window.get())->index(0, 0)).center();
        chosen = rightClick(view->viewport(), row, [](QMenu *menu) { chooseEntry(menu, 1); });
        counters << buttonText(window.get());
    });

    downloadSongs(window.get(), {dripping}, false);

    QVERIFY(chosen);
    QCOMPARE(counters, QStringList({"0/1", "0/2", "0/3"}));
    QCOMPARE(progress.counts(), QStringList({"0/1", "0/2", "0/3", "1/3", "2/3", "下载"}));
    QCOMPARE(progress.songs(), QStringList({dripping, other, last}));
    // Each song was fetched once and saved whole: nothing restarted, nothing cancelled.
    QCOMPARE(targetsOf(fx.requests(QStringLiteral("/audio/"))),
             QStringList({"GET /audio/" + dripping + ".mp3", "GET /audio/" + other + ".mp3",
                          "GET /audio/hq/" + last + ".mp3"}));
    for (const QString &id : {dripping, other})
        QCOMPARE(audioAfterTag(songFile(fx, rowSong(window.get(), rowOfSong(window.get(), id)), false)), audio(fx, id, false));
    QCOMPARE(audioAfterTag(songFile(fx, rowSong(window.get(), rowOfSong(window.get(), last)), true)), audio(fx, last, true));
    QVERIFY(!QFile::exists(QStringLiteral("Miusc/log.txt")));
    // The queue is empty again: the next request is a new batch, here of a song saved already.
    downloadSongs(window.get(), {other}, false, true);
}

void TestDownload::savedSongSkippedWithoutRequest_data()
{
    QTest::addColumn<bool>("tagged");
    QTest::addColumn<QString>("name"); // what the earlier file is called
    QTest::addColumn<bool>("highQuality");
    // Saved under the name an older version gave it: the artists with a space after each.
    QTest::newRow("tagged, an older name") << true << "陈默 苏小北 -  夜空里的灯.mp3" << false;
    // Here the expected name is the song's own, in high quality with "(HD)" before the extension.
    QTest::newRow("tagged, its name, high quality") << true << "陈默,苏小北-  夜空里的灯(HD).mp3" << true;
    QTest::newRow("untagged, its name") << false << "陈默,苏小北-  夜空里的灯.mp3" << false;
}

void TestDownload::savedSongSkippedWithoutRequest()
{
    QFETCH(bool, tagged);
    QFETCH(QString, name);
    QFETCH(bool, highQuality);
    AppFixture fx;
    const QString id = QStringLiteral("186002");
    QString savedPath;
    {
        // An earlier run of the program saved it.
        auto earlier = fx.makeWindow();
        // This window lives in its own scope, so it is gone before the next one is made, as
        // between two runs of the program.
        searchFor(earlier.get(), QStringLiteral("song-") + id);
        downloadSongs(earlier.get(), {id}, highQuality);
        savedPath = songFile(fx, rowSong(earlier.get(), 0), highQuality);
    }
    const QString earlierPath = QStringLiteral("Miusc/") + name;
    // A file without a tag, as if copied from elsewhere: the raw audio under the song's name. Here
    // the name alone has to identify the song.
    if (!tagged) {
        QVERIFY(QFile::remove(savedPath));
        QFile file(earlierPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(audio(fx, id, highQuality));
    } else if (savedPath != earlierPath) {
        // With a tag, the song has to be found although its name has changed.
        QVERIFY(QFile::rename(savedPath, earlierPath));
    }
    // Kept for the later comparison: skipping a song must not rewrite its file, not even its tag.
    const QByteArray before = fileBytes(earlierPath);
    auto window = fx.makeWindow();
    searchFor(window.get(), QStringLiteral("song-") + id);
    // Shown saved as soon as it is listed.
    QCOMPARE(rowProgress(window.get(), 0).toInt(), ProgressBarWidth);
    // Listing the song made requests as well. They are dropped so that the checks below see those
    // of the press.
    fx.server().clearRequests();

    downloadSongs(window.get(), {id}, highQuality, true);

    // Neither a redirect, nor audio, nor the link proxy was asked: the decision was made from the
    // folder alone.
    QCOMPARE(targetsOf(fx.requests(QStringLiteral("/song/"))), QStringList());
    QCOMPARE(targetsOf(fx.requests(QStringLiteral("/audio/"))), QStringList());
    QCOMPARE(fx.server().requests("proxy").size(), size_t(0));
    QCOMPARE(fileBytes(earlierPath), before);
    // No second copy under the current name appears beside the older one.
    QCOMPARE(folderEntries(QStringLiteral("Miusc")), QStringList({name}));
    QCOMPARE(rowProgress(window.get(), 0).toInt(), ProgressBarWidth);
}

void TestDownload::rowsShowSavedAtListFill()
{
    AppFixture fx;
    const QString tagged = QStringLiteral("186001");
    const QString untagged = QStringLiteral("186004");
    const QString empty = QStringLiteral("186024");
    const QString nameTaken = QStringLiteral("186030");
    QString taggedPath;
    {
        // An earlier run saved one song; files of three others came from elsewhere.
        auto earlier = fx.makeWindow();
        searchFor(earlier.get(), QString());
        downloadSongs(earlier.get(), {tagged}, false);
        taggedPath = songFile(fx, rowSong(earlier.get(), rowOfSong(earlier.get(), tagged)), false);
        const auto fileOf = [&](const QString &id) {
            return songFile(fx, rowSong(earlier.get(), rowOfSong(earlier.get(), id)), false);
        };
        QFile untaggedFile(fileOf(untagged));
        QVERIFY(untaggedFile.open(QIODevice::WriteOnly) && untaggedFile.write(audio(fx, untagged, false)) > 0);
        QFile emptyFile(fileOf(empty));
        QVERIFY(emptyFile.open(QIODevice::WriteOnly));
        // Another song's file under this one's name.
        QVERIFY(QFile::copy(taggedPath, fileOf(nameTaken)));
    }
    QVERIFY(QFile::rename(taggedPath, QStringLiteral("Miusc/renamed.mp3")));

    auto window = fx.makeWindow();
    searchFor(window.get(), QString());

    // The folder is read off the GUI thread: the marks come when that look lands.
    const auto savedRows = [&] {
        QStringList saved;
        for (int row = 0; row < shownModel(window.get())->rowCount(); ++row) {
            const int progress = rowProgress(window.get(), row).toInt();
            if (progress != ProgressBarWidth && progress != ProgressNone)
                return QStringList(QStringLiteral("row %1 shows %2").arg(row).arg(progress));
            if (progress == ProgressBarWidth)
                saved << rowSong(window.get(), row).id;
        }
        return sorted(saved);
    };
    QTRY_COMPARE_WITH_TIMEOUT(savedRows(), sorted({tagged, untagged}), BatchTimeoutMs);
    const QModelIndex taggedRow = shownModel(window.get())->index(rowOfSong(window.get(), tagged), 0);
    QVERIFY(taggedRow.data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral("已下载")));
    // Another folder holds none of them.
    const QString other = fx.workDir() + QStringLiteral("/other");
    QVERIFY(QDir().mkpath(other));
    QVERIFY(chooseFolder(window.get(), [&](QFileDialog *dialog) { pickFolder(dialog, other); }));
    QTRY_COMPARE_WITH_TIMEOUT(rowProgress(window.get(), rowOfSong(window.get(), tagged)).toInt(), ProgressNone,
                              BatchTimeoutMs);
}

void TestDownload::failedMarkClearedWhenAskedAgain()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const QString id = songId(standin::AudioFaultBase, Fault::Http500);
    searchFor(window.get(), QStringLiteral("song-") + id);
    // Collects every change of the failure text in order, including the change back to empty,
    // which the final state would not show.
    QStringList marks;
    QObject::connect(shownModel(window.get()), &QAbstractItemModel::dataChanged, window.get(),
                     [&](const QModelIndex &first, const QModelIndex &, const QVector<int> &roles) {
                         if (roles.contains(FailureRole))
                             marks << first.data(FailureRole).toString();
                     });

    downloadSongs(window.get(), {id}, false);
    // Asked for again, the failed song is tried again; it is not treated as saved.
    downloadSongs(window.get(), {id}, false);

    const QString reason = QStringLiteral("服务器出错");
    // The middle, empty entry is the mark being cleared when the second attempt begins.
    QCOMPARE(marks, QStringList({reason, QString(), reason}));
    // The log is appended to: two failed attempts leave two equal lines.
    QCOMPARE(fileBytes(QStringLiteral("Miusc/log.txt")), failureLine(rowSong(window.get(), 0).name).repeated(2));
    // The count starts anew with each batch, so it says 1 and not 2.
    QCOMPARE(AppFixture::widget<QLabel>(window.get(), "label_errorTip")->text(), QStringLiteral("1 首下载失败"));
}

void TestDownload::playlistBatchLeavesPlaylistFile()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    // A playlist link typed into the search line loads the playlist instead of searching for the
    // text.
    searchFor(window.get(), QString::fromStdString(fx.server().playlistLink(24381616)));
    QTRY_COMPARE_WITH_TIMEOUT(shownModel(window.get())->rowCount(), 15, BatchTimeoutMs);
    const QString first = QStringLiteral("186001");
    downloadSongs(window.get(), {first}, false);
    // Saved before, and renamed since.
    const QString renamed = QStringLiteral("林晓雨 -  你好世界.mp3");
    // The tag still identifies the song, and the playlist file has to use the name the file has
    // now.
    QVERIFY(QFile::rename(songFile(fx, rowSong(window.get(), 0), false), QStringLiteral("Miusc/") + renamed));

    // In this order: the playlist file lists them in the list's; the song without media fails.
    downloadSongs(window.get(), {"186008", "186022", "186002", first}, false);

    // The songs were asked for as 186008, 186022, 186002, 186001. The file has them in the
    // playlist's order, leaves out the failed 186022 and includes 186001, which was saved before.
    // An #EXTINF line holds the length in seconds and the title; the line after it is the file
    // name, relative to the playlist file.
    QCOMPARE(QString::fromUtf8(fileBytes(QStringLiteral("Miusc/华语精选.m3u8"))),
             QStringLiteral("#EXTM3U\n"
                            "#EXTINF:245,林晓雨 - 你好世界\n"
                            "林晓雨 -  你好世界.mp3\n"
                            "#EXTINF:252,陈默,苏小北 - 夜空里的灯\n"
                            "陈默,苏小北-  夜空里的灯.mp3\n"
                            "#EXTINF:268,王一鸣,李想,赵小雪 - 晚风\n"
                            "王一鸣,李想,赵小雪-  晚风.mp3\n"));
    // The failed song leaves its log entry, and the renamed song was not fetched a second time.
    QCOMPARE(folderEntries(QStringLiteral("Miusc")),
             sorted({renamed, "陈默,苏小北-  夜空里的灯.mp3", "王一鸣,李想,赵小雪-  晚风.mp3", "log.txt", "华语精选.m3u8"}));
    QCOMPARE(AppFixture::widget<QLabel>(window.get(), "label_errorTip")->text(), QStringLiteral("1 首下载失败"));
    // A search's list leaves none.
    QVERIFY(QFile::remove(QStringLiteral("Miusc/华语精选.m3u8")));
    // A search result is not a playlist, so a batch from it has no playlist name to write under.
    searchFor(window.get(), QStringLiteral("song-186039"));
    downloadSongs(window.get(), {"186039"}, false);
    QCOMPARE(folderEntries(QStringLiteral("Miusc")).filter(QStringLiteral(".m3u8")), QStringList());
}

// A song without a high-quality version fails in high quality, and what was saved in normal quality
// stays saved: its row keeps the saved mark beside the failure, and the playlist file lists it.
void TestDownload::otherQualityStaysSaved()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    searchFor(window.get(), QString::fromStdString(fx.server().playlistLink(24381616)));
    QTRY_COMPARE_WITH_TIMEOUT(shownModel(window.get())->rowCount(), 15, BatchTimeoutMs);
    const QString withHigh = QStringLiteral("186001");
    const QString normalOnly = QStringLiteral("186005");
    downloadSongs(window.get(), {withHigh, normalOnly}, false);
    downloadSongs(window.get(), {withHigh, normalOnly}, true);

    const QModelIndex row = shownModel(window.get())->index(rowOfSong(window.get(), normalOnly), 0);
    QCOMPARE(row.data(FailureRole).toString(), QStringLiteral("没有高品质版本"));
    QCOMPARE(row.data(ProgressRole).toInt(), ProgressBarWidth);
    const QString tip = AppFixture::widget<QListView>(window.get(), "listView")
                            ->model()->index(rowOfSong(window.get(), normalOnly), 0).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.endsWith(QStringLiteral("<br>下载失败：没有高品质版本<br>已下载另一品质</qt>")), qPrintable(tip));
    const QString spoken = AppFixture::widget<QListView>(window.get(), "listView")
                               ->model()->index(rowOfSong(window.get(), normalOnly), 0).data(Qt::AccessibleTextRole).toString();
    QVERIFY2(spoken.endsWith(QStringLiteral("，下载失败：没有高品质版本，已下载另一品质")), qPrintable(spoken));
    QStringList listed;
    for (const QString &line : QString::fromUtf8(fileBytes(QStringLiteral("Miusc/华语精选.m3u8"))).split(QLatin1Char('\n')))
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            listed.append(line);
    QCOMPARE(listed, QStringList({savedFileName(fx.server(), rowSong(window.get(), rowOfSong(window.get(), withHigh)), true),
                                  savedFileName(fx.server(), rowSong(window.get(), rowOfSong(window.get(), normalOnly)), false)}));
}

void TestDownload::playlistFileNotWritten()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    searchFor(window.get(), QString::fromStdString(fx.server().playlistLink(24381616)));
    QTRY_COMPARE_WITH_TIMEOUT(shownModel(window.get())->rowCount(), 15, BatchTimeoutMs);
    // A folder holds the playlist file's name: nothing can be renamed over it.
    QVERIFY(QDir().mkpath(QStringLiteral("Miusc/华语精选.m3u8")));
    // Announced before the download: the expected warning is then kept out of the output, and the
    // test fails if it does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^playlist file not written ")));

    downloadSongs(window.get(), {"186001"}, false);

    // The message about the playlist file appears although no song failed.
    QCOMPARE(AppFixture::widget<QLabel>(window.get(), "label_errorTip")->text(), QStringLiteral("保存歌单文件失败！"));
    // The folder in the way is still a folder and has not been replaced.
    QVERIFY(QFileInfo(QStringLiteral("Miusc/华语精选.m3u8")).isDir());
    // The song itself is saved whole; the trouble with the playlist file comes on top and does not
    // undo it.
    QCOMPARE(audioAfterTag(songFile(fx, rowSong(window.get(), 0), false)), audio(fx, QStringLiteral("186001"), false));
}

// Creates the full widget application that the window, its menus and its dialogs need.
QTEST_MAIN(TestDownload)
#include "tst_download.moc"
