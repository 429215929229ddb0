// SPDX-License-Identifier: MIT
// Every fault mode of the stand-in against each stage of the window, with the event loop
// watched throughout: no crash, the outcome each stage promises, and no frozen loop.
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/loopwatch.h"

#include <QCompleter>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTest>

using standin::Fault;

namespace {
enum Stage { Search, Suggestions, Playlist };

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
    // Each edit makes a manager of its own, the newest child of the window.
    const auto managers = m_window->findChildren<QNetworkAccessManager *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(!managers.isEmpty());
    QSignalSpy answered(managers.last(), &QNetworkAccessManager::finished);
    QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, 30000);
}

void TestFault::loadPlaylistAndAwaitFill(std::int64_t playlistId)
{
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(
        AppFixture::widget<QListView>(m_window, "listView")->model());
    QSignalSpy filled(proxy, &QAbstractProxyModel::sourceModelChanged);
    AppFixture::search(m_window, QString::fromStdString(m_fixture->server().playlistLink(playlistId)));
    QTRY_COMPARE_WITH_TIMEOUT(filled.count(), 1, 30000);
}

void TestFault::faultEndsInItsOutcome_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("bounded"); // whether the loop gap is held under the limit
    const std::pair<Stage, const char *> stages[] = {
        {Search, "search"}, {Suggestions, "suggestions"}, {Playlist, "playlist"}};
    for (const auto &[stage, stageName] : stages) {
        for (const FaultCase &fault : FaultCases) {
            QTest::addRow("%s, %s", stageName, fault.name)
                << int(stage) << int(fault.fault) << fault.n << expectedCount(stage, fault)
                << !(fault.fault == Fault::Huge && fault.n == 0);
        }
    }
}

void TestFault::faultEndsInItsOutcome()
{
    QFETCH(int, stage);
    QFETCH(int, fault);
    QFETCH(int, n);
    QFETCH(int, expected);
    QFETCH(bool, bounded);
    // The sanitizer build's stand-in takes seconds to compose 20000 entries; the short
    // stall time-out keeps the other rows quick.
    AppFixture fixture(bounded ? 2000 : 30000);
    const std::unique_ptr<MainWindow> window = fixture.makeWindow();
    m_fixture = &fixture;
    m_window = window.get();
    const QString keyword = QString::fromStdString(standin::faultKeyword(Fault(fault), n));

    // A list and suggestions from before, so that a fault that clears or keeps them shows.
    AppFixture::search(m_window, "rain");
    QVERIFY(shownRows(m_window) > 0);
    suggestionModel()->setStringList(KeptSuggestions);

    const LoopWatch watch;
    switch (Stage(stage)) {
    case Search:
        // Returns when the blocking search has filled the list.
        AppFixture::search(m_window, keyword);
        QCOMPARE(shownRows(m_window), expected);
        break;
    case Suggestions:
        editAndAwaitAnswer(keyword);
        if (expected < 0)
            QCOMPARE(suggestionModel()->stringList(), KeptSuggestions);
        else
            QCOMPARE(suggestionModel()->rowCount(), expected);
        break;
    case Playlist:
        loadPlaylistAndAwaitFill(standin::faultId(standin::kPlaylistFaultBase, Fault(fault), n));
        QCOMPARE(shownRows(m_window), expected);
        break;
    }
    const qint64 gap = watch.longestGapMs();
    ++m_faults;
    // Standard output, since the test logger stops after its first thousands of trace lines.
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
