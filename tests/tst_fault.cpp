// SPDX-License-Identifier: MIT
// Every fault mode of the stand-in against each stage of the window, with the event loop
// watched throughout: no crash, the outcome each stage promises, and no frozen loop.
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/loopwatch.h"
#include "support/songoutcome.h"

#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTest>

using standin::Fault;
using standin::faultId;

namespace {
enum Stage { Search, Suggestions, Playlist, Play, Download, HqDownload };

// The longest a tick may wait; the loop ticks every 10 ms.
constexpr qint64 MaxLoopGapMs = 250;
// A kept list, recognisable after a fault that must leave it alone.
const QStringList KeptSuggestions = {QStringLiteral("kept")};

struct FaultCase
{
    Fault fault;
    int n;
    const char *name;
};

// One row per fault mode; n keeps each quick (a short delay, a partial body, larger drips).
// A large answer of 500 entries must not freeze the loop either. The very large one (20000)
// is read and listed whole in one go, as the program is meant to, so its gap is only reported.
const FaultCase FaultCases[] = {
    {Fault::Http500, 0, "500"},
    {Fault::NotJson, 0, "not JSON"},
    {Fault::Empty, 0, "empty body"},
    {Fault::Mistyped, 0, "mistyped members"},
    {Fault::Delay, 300, "delay"},
    {Fault::Stall, 100, "stall"},
    {Fault::Reset, 100, "reset mid-body"},
    {Fault::Chunked, 0, "chunked"},
    {Fault::Drip, 2048, "slow drip"},
    {Fault::Unannounced, 0, "unannounced total"},
    {Fault::Huge, 500, "large"},
    {Fault::Huge, 0, "very large"},
    {Fault::BadUtf8, 0, "invalid UTF-8"},
    {Fault::Oversized, 0, "oversized, announced"},
    {Fault::Oversized, 1, "oversized, chunked"},
    {Fault::Bomb, 0, "inflating without end"},
};

// What each stage shows after the fault: rows of the list, or suggestion titles.
// -1: the suggestions shown before are kept.
int expectedCount(Stage stage, const FaultCase &fault)
{
    // The mistyped reply holds nine song elements, each read with defaults where mistyped.
    constexpr int mistypedSongs = 9;
    constexpr int hugeDefaultEntries = 20000;
    // A normal answer to a fault id: the catalogue's first page, 12 tracks, 4 suggestions.
    const int normal = stage == Search ? 30 : stage == Playlist ? 12 : 4;
    switch (fault.fault) {
    case Fault::Http500:
    case Fault::Stall:
    case Fault::Reset:
    // Valid JSON past the answer bound: a failed request, though read whole it would list songs.
    case Fault::Oversized:
    // About 1 MB that inflates to 1 GiB: cut off at the bound as it inflates.
    case Fault::Bomb:
        return stage == Suggestions ? -1 : 0;
    case Fault::NotJson:
    case Fault::Empty:
        return 0;
    case Fault::Mistyped:
        return mistypedSongs;
    case Fault::Huge:
        return fault.n > 0 ? fault.n : hugeDefaultEntries;
    case Fault::BadUtf8:
        // The search parses the bytes as they come, and the parser refuses them; the others
        // decode them first: the three songs of that search answer, the playlist whole.
        return stage == Search ? 0 : stage == Suggestions ? 3 : normal;
    default:
        return normal;
    }
}

// What a double-click ends in: the status line untouched (a failed HEAD), the missing-link
// text, a start handed to the media back end, which then fetches the audio, or such a start
// that the back end finds has no audio to play.
enum PlayOutcome { Untouched, MissingLink, Started, NoAudio };
const QString KeptTip = QStringLiteral("kept");
const QString NoAudioTip = QStringLiteral("这首歌无法播放");

struct PlayFault
{
    std::int64_t base;
    Fault fault;
    int n;
    const char *name;
    PlayOutcome outcome;
};

const PlayFault PlayFaults[] = {
    {standin::RedirectFaultBase, Fault::Http500, 0, "HEAD 500", Untouched},
    {standin::RedirectFaultBase, Fault::Stall, 0, "HEAD stall", Untouched},
    {standin::RedirectFaultBase, Fault::Reset, 0, "HEAD reset", Untouched},
    {standin::RedirectFaultBase, Fault::Delay, 300, "HEAD delay", Started},
    {standin::RedirectFaultBase, Fault::Empty, 0, "HEAD empty Location", MissingLink},
    {standin::RedirectFaultBase, Fault::NoLocation, 0, "HEAD no Location", MissingLink},
    {standin::RedirectFaultBase, Fault::FileLocation, 0, "HEAD file Location", MissingLink},
    {standin::RedirectFaultBase, Fault::PipelineLocation, 0, "HEAD pipeline Location", MissingLink},
    {standin::AudioFaultBase, Fault::Http500, 0, "audio 500", NoAudio},
    {standin::AudioFaultBase, Fault::NotJson, 0, "audio is a page", NoAudio},
    {standin::AudioFaultBase, Fault::Empty, 0, "audio empty", NoAudio},
    {standin::AudioFaultBase, Fault::Stall, 1000, "audio stall", Started},
    {standin::AudioFaultBase, Fault::Reset, 2000, "audio reset mid-body", Started},
    {standin::AudioFaultBase, Fault::Drip, 1024, "audio slow drip", Started},
    {standin::AudioFaultBase, Fault::Unannounced, 0, "audio unannounced total", Started},
};

enum Quality { Normal = 1, High = 2, Both = Normal | High };

// A reserved song id of one stage of a download: the media redirect (normal quality), the
// link proxy (high quality) or the audio transfer (both).
struct DownloadFault
{
    std::int64_t base;
    Fault fault;
    int n;
    Quality quality;
    const char *name;
    bool saved; // else a failed entry, logged
};

const DownloadFault DownloadFaults[] = {
    {standin::RedirectFaultBase, Fault::Http500, 0, Normal, "HEAD 500", false},
    {standin::RedirectFaultBase, Fault::Empty, 0, Normal, "HEAD empty Location", false},
    {standin::RedirectFaultBase, Fault::Delay, 300, Normal, "HEAD delay", true},
    // A HEAD never answered or reset before its answer pauses the queue: tst_retry's noAnswerPauses.
    {standin::RedirectFaultBase, Fault::FileLocation, 0, Normal, "HEAD file Location", false},
    {standin::RedirectFaultBase, Fault::PipelineLocation, 0, Normal, "HEAD pipeline Location", false},
    {standin::RedirectFaultBase, Fault::NoLocation, 0, Normal, "HEAD no Location", false},
    {standin::ProxyFaultBase, Fault::Http500, 0, High, "proxy 500", false},
    {standin::ProxyFaultBase, Fault::NotJson, 0, High, "proxy not JSON", false},
    {standin::ProxyFaultBase, Fault::Empty, 0, High, "proxy empty body", false},
    {standin::ProxyFaultBase, Fault::Mistyped, 0, High, "proxy mistyped", false},
    {standin::ProxyFaultBase, Fault::Delay, 300, High, "proxy delay", true},
    {standin::ProxyFaultBase, Fault::Stall, 10, High, "proxy stall", false},
    {standin::ProxyFaultBase, Fault::Reset, 10, High, "proxy reset", false},
    {standin::ProxyFaultBase, Fault::Chunked, 0, High, "proxy chunked", true},
    {standin::ProxyFaultBase, Fault::Drip, 8, High, "proxy drip", true},
    {standin::ProxyFaultBase, Fault::Unannounced, 0, High, "proxy unannounced total", true},
    {standin::ProxyFaultBase, Fault::FileLocation, 0, High, "proxy file url", false},
    {standin::ProxyFaultBase, Fault::PipelineLocation, 0, High, "proxy pipeline url", false},
    {standin::ProxyFaultBase, Fault::NoUrl, 0, High, "proxy no url", false},
    {standin::ProxyFaultBase, Fault::Gzip, 0, High, "proxy gzip", true},
    {standin::ProxyFaultBase, Fault::Oversized, 1, High, "proxy oversized", false},
    {standin::AudioFaultBase, Fault::Http500, 0, Both, "audio 500", false},
    {standin::AudioFaultBase, Fault::NotJson, 0, Both, "audio is a page", false},
    {standin::AudioFaultBase, Fault::Empty, 0, Both, "audio empty", false},
    {standin::AudioFaultBase, Fault::Delay, 300, Both, "audio delay", true},
    {standin::AudioFaultBase, Fault::Stall, 1000, Both, "audio stall", false},
    {standin::AudioFaultBase, Fault::Reset, 2000, Both, "audio reset mid-body", false},
    {standin::AudioFaultBase, Fault::Chunked, 0, Both, "audio chunked", true},
    {standin::AudioFaultBase, Fault::Drip, 4096, Both, "audio slow drip", true},
    {standin::AudioFaultBase, Fault::Unannounced, 0, Both, "audio unannounced total", true},
    {standin::BigSongBase, Fault::None, 20, Both, "audio very large (20 MiB)", true},
};

// Names and sizes in the download folder, for the message of a failed check.
QString folderListing()
{
    QStringList entries;
    for (const QFileInfo &entry : QDir(QStringLiteral("Miusc")).entryInfoList(QDir::Files))
        entries << entry.fileName() + QLatin1Char(' ') + QString::number(entry.size());
    return entries.join(QLatin1String(", "));
}

int shownRows(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView")->model()->rowCount();
}
} // namespace

class TestFault : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void faultEndsInItsOutcome_data();
    void faultEndsInItsOutcome();

private:
    QStringListModel *suggestionModel() const;
    // One edit that leaves exactly text in the search line, then its answer.
    void editAndAwaitAnswer(const QString &text);
    void loadPlaylistAndAwaitFill(std::int64_t playlistId);
    // Lists the one song and selects its row, laid out.
    void listSong(const QString &songId);
    // Double-clicks the song; with a start, waits until the back end asks for the audio.
    void playAndAwait(const QString &songId, PlayOutcome outcome);
    // Downloads the song and waits until the button is back on "下载".
    void downloadAndAwait(const QString &songId, bool highQuality);

    AppFixture *m_fixture = nullptr;
    MainWindow *m_window = nullptr;
    int m_faults = 0;
    qint64 m_longestGapMs = 0;
    qint64 m_longestVeryLargeGapMs = 0;
};

void TestFault::cleanupTestCase()
{
    printFigure("faults_injected", m_faults);
    printFigure("longest_loop_gap_ms", m_longestGapMs);
    printFigure("longest_loop_gap_very_large_ms", m_longestVeryLargeGapMs);
    printFigure("loop_gap_limit_ms", MaxLoopGapMs);
}

QStringListModel *TestFault::suggestionModel() const
{
    return qobject_cast<QStringListModel *>(
        AppFixture::widget<QLineEdit>(m_window, "lineEdit")->completer()->model());
}

void TestFault::editAndAwaitAnswer(const QString &text)
{
    auto *line = AppFixture::widget<QLineEdit>(m_window, "lineEdit");
    line->setText(text + "x");
    line->setFocus();
    line->end(false);
    QTest::keyClick(line, Qt::Key_Backspace);
    QNetworkAccessManager *manager = AppFixture::suggestionManager(m_window);
    QVERIFY(manager);
    QSignalSpy answered(manager, &QNetworkAccessManager::finished);
    QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, 30000);
}

void TestFault::loadPlaylistAndAwaitFill(std::int64_t playlistId)
{
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(
        AppFixture::widget<QListView>(m_window, "listView")->model());
    QSignalSpy filled(proxy, &QAbstractProxyModel::sourceModelChanged);
    AppFixture::search(m_window, QString::fromStdString(m_fixture->server().playlistLink(playlistId)));
    QTRY_COMPARE_WITH_TIMEOUT(filled.count(), 1, 30000);
    // The list is published with its first slice of rows; the rest follow.
    AppFixture::awaitSearch(m_window);
}

void TestFault::listSong(const QString &songId)
{
    AppFixture::search(m_window, QStringLiteral("song-") + songId);
    auto *list = AppFixture::widget<QListView>(m_window, "listView");
    const QModelIndex row = list->model()->index(0, 0);
    list->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
    // The view lays its items out from the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(list->visualRect(row).isValid(), 5000);
}

void TestFault::playAndAwait(const QString &songId, PlayOutcome outcome)
{
    listSong(songId);
    AppFixture::widget<QLabel>(m_window, "label_errorTip")->setText(KeptTip);
    auto *list = AppFixture::widget<QListView>(m_window, "listView");
    AppFixture::doubleClickRow(list, list->model()->index(0, 0));
    AppFixture::awaitPlayStart(m_window);
    if (outcome == Started || outcome == NoAudio)
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->requests(QStringLiteral("/audio/")).isEmpty(), 10000);
    if (outcome == NoAudio)
        QTRY_COMPARE_WITH_TIMEOUT(AppFixture::widget<QLabel>(m_window, "label_errorTip")->text(), NoAudioTip, 10000);
}

void TestFault::downloadAndAwait(const QString &songId, bool highQuality)
{
    listSong(songId);
    AppFixture::widget<QCheckBox>(m_window, "checkBox")->setChecked(highQuality);
    auto *button = AppFixture::widget<QPushButton>(m_window, "pushButton");
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("下载"), 30000);
}

void TestFault::faultEndsInItsOutcome_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("input"); // keyword, playlist id or song id
    QTest::addColumn<int>("expected");  // rows, suggestions, a PlayOutcome, or 1 saved and 0 logged
    QTest::addColumn<bool>("bounded");  // whether the loop gap is held under the limit
    const std::pair<Stage, const char *> stages[] = {
        {Search, "search"}, {Suggestions, "suggestions"}, {Playlist, "playlist"}};
    for (const auto &[stage, stageName] : stages) {
        for (const FaultCase &fault : FaultCases) {
            const QString input = stage == Playlist
                ? QString::number(faultId(standin::PlaylistFaultBase, fault.fault, fault.n))
                : QString::fromStdString(standin::faultKeyword(fault.fault, fault.n));
            QTest::addRow("%s, %s", stageName, fault.name)
                << int(stage) << input << expectedCount(stage, fault) << !(fault.fault == Fault::Huge && fault.n == 0);
        }
    }
    for (const PlayFault &fault : PlayFaults) {
        const QString id = QString::number(faultId(fault.base, fault.fault, fault.n));
        QTest::addRow("play, %s", fault.name) << int(Play) << id << int(fault.outcome) << true;
    }
    for (const DownloadFault &fault : DownloadFaults) {
        const QString id = QString::number(faultId(fault.base, fault.fault, fault.n));
        if (fault.quality & Normal)
            QTest::addRow("download, %s", fault.name) << int(Download) << id << int(fault.saved) << true;
        if (fault.quality & High)
            QTest::addRow("HQ download, %s", fault.name) << int(HqDownload) << id << int(fault.saved) << true;
    }
}

void TestFault::faultEndsInItsOutcome()
{
    QFETCH(int, stage);
    QFETCH(QString, input);
    QFETCH(int, expected);
    QFETCH(bool, bounded);
    // The sanitizer build's stand-in takes seconds to compose 20000 entries; the short
    // stall time-out keeps the other rows quick.
    AppFixture fixture(bounded ? 2000 : 30000);
    const std::unique_ptr<MainWindow> window = fixture.makeWindow();
    m_fixture = &fixture;
    m_window = window.get();

    // A list and suggestions from before, so that a fault that clears or keeps them shows.
    AppFixture::search(m_window, "rain");
    QVERIFY(shownRows(m_window) > 0);
    suggestionModel()->setStringList(KeptSuggestions);

    const bool highQuality = stage == HqDownload;
    const LoopWatch watch;
    switch (Stage(stage)) {
    case Search:
        // Returns when the blocking search has filled the list.
        AppFixture::search(m_window, input);
        break;
    case Suggestions:
        editAndAwaitAnswer(input);
        break;
    case Playlist:
        loadPlaylistAndAwaitFill(input.toLongLong());
        break;
    case Play:
        playAndAwait(input, PlayOutcome(expected));
        break;
    case Download:
    case HqDownload:
        downloadAndAwait(input, highQuality);
        break;
    }
    // Taken before the checks, which read whole files on the test's own time.
    const qint64 gap = watch.longestGapMs();

    switch (Stage(stage)) {
    case Search:
    case Playlist:
        QCOMPARE(shownRows(m_window), expected);
        break;
    case Suggestions:
        if (expected < 0)
            QCOMPARE(suggestionModel()->stringList(), KeptSuggestions);
        else
            QCOMPARE(suggestionModel()->rowCount(), expected);
        break;
    case Play: {
        const QString tips[] = {KeptTip, QStringLiteral("获取播放链接失败"), QStringLiteral(" "), NoAudioTip};
        QCOMPARE(AppFixture::widget<QLabel>(m_window, "label_errorTip")->text(), tips[expected]);
        break;
    }
    case Download:
    case HqDownload: {
        const ItemData song = itemDataFromVariant(
            AppFixture::widget<QListView>(m_window, "listView")->model()->index(0, 0).data(SongRole));
        const SongOutcome outcome = songOutcome(m_fixture->server(), QStringLiteral("./Miusc/"), song, highQuality);
        QVERIFY2(outcome == (expected ? SongOutcome::Saved : SongOutcome::Logged),
                 qPrintable(QLatin1String(outcomeName(outcome)) + QLatin1String(", folder: ") + folderListing()));
        break;
    }
    }
    ++m_faults;
    // Standard output, beside the figures, whatever the test logger's verbosity.
    std::printf("%s: longest event loop gap %lld ms\n", QTest::currentDataTag(), static_cast<long long>(gap));
    if (!bounded) {
        m_longestVeryLargeGapMs = std::max(m_longestVeryLargeGapMs, gap);
        return;
    }
    m_longestGapMs = std::max(m_longestGapMs, gap);
    QVERIFY2(gap < MaxLoopGapMs, qPrintable(QStringLiteral("the event loop froze for %1 ms").arg(gap)));
}

QTEST_MAIN(TestFault)
#include "tst_fault.moc"
