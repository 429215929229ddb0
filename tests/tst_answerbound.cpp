// SPDX-License-Identifier: MIT
// Compressed answers of the search, suggestions and playlist: one that inflates without end ends
// as a bad answer, and the process's peak memory (VmHWM) stays near what it was idle; one that
// inflates within the bound is read; the requests still carry the HTTP client's own headers.
#include "app/mainwindow.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/loopwatch.h"

#include <QCompleter>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTest>

#include <malloc.h>

namespace {
using standin::Fault;

enum Stage { Search, Suggestions, Playlist };

// The whole growth a compressed answer may cause, whatever it inflates to.
constexpr qint64 PeakAllowanceKiB = 96 * 1024;
// AddressSanitizer keeps freed blocks in quarantine and copies on every realloc: its peak tells
// of the sanitizer, not of the program, and is only reported.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool PeakTellsOfTheProgram = false;
#else
constexpr bool PeakTellsOfTheProgram = true;
#endif
const QStringList KeptSuggestions = {QStringLiteral("kept")};

// A "VmRSS:"-style line of /proc/self/status, in KiB; -1 when absent.
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Sets the peak (VmHWM) back to the present size, so that it shows what comes after.
bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

QStringListModel *suggestionModel(MainWindow *window)
{
    return qobject_cast<QStringListModel *>(AppFixture::widget<QLineEdit>(window, "lineEdit")->completer()->model());
}

int shownRows(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView")->model()->rowCount();
}

// Runs the stage against the input and returns once its answer was taken.
void runStage(AppFixture &fx, MainWindow *window, Stage stage, const QString &input)
{
    switch (stage) {
    case Search:
        // Returns when the blocking search has filled the list.
        AppFixture::search(window, input);
        return;
    case Suggestions:
        AppFixture::editAndAwaitSuggestions(window, input);
        return;
    case Playlist: {
        auto *proxy = qobject_cast<QSortFilterProxyModel *>(AppFixture::widget<QListView>(window, "listView")->model());
        QSignalSpy filled(proxy, &QAbstractProxyModel::sourceModelChanged);
        AppFixture::search(window, QString::fromStdString(fx.server().playlistLink(input.toLongLong())));
        QTRY_COMPARE_WITH_TIMEOUT(filled.count(), 1, 30000);
        return;
    }
    }
}

QString stageInput(Stage stage, int mebibytes)
{
    return stage == Playlist ? QString::number(standin::faultId(standin::PlaylistFaultBase, Fault::Bomb, mebibytes))
                             : QString::fromStdString(standin::faultKeyword(Fault::Bomb, mebibytes));
}

void addStageRows()
{
    QTest::addColumn<int>("stage");
    QTest::newRow("search") << int(Search);
    QTest::newRow("suggestions") << int(Suggestions);
    QTest::newRow("playlist") << int(Playlist);
}

using Headers = QList<QPair<QByteArray, QByteArray>>;

Headers headersOf(const standin::RecordedRequest &request)
{
    Headers headers;
    for (const auto &header : request.headers)
        headers.append({QByteArray::fromStdString(header.first), QByteArray::fromStdString(header.second)});
    return headers;
}
} // namespace

class TestAnswerBound : public QObject
{
    Q_OBJECT

private slots:
    void endlessAnswerStaysBounded_data();
    void endlessAnswerStaysBounded();
    void compressedAnswerIsRead_data();
    void compressedAnswerIsRead();
    void requestsCarryTheClientsHeaders();
};

void TestAnswerBound::endlessAnswerStaysBounded_data()
{
    addStageRows();
}

void TestAnswerBound::endlessAnswerStaysBounded()
{
    QFETCH(int, stage);
    AppFixture fx;
    auto window = fx.makeWindow();
    // A list and suggestions from before, so that the bad answer shows what it does to them.
    AppFixture::search(window.get(), QStringLiteral("rain"));
    QVERIFY(shownRows(window.get()) > 0);
    suggestionModel(window.get())->setStringList(KeptSuggestions);

    // About 1 MB on the wire that inflates to 1 GiB.
    const QString input = stageInput(Stage(stage), 1024);
    malloc_trim(0);
    const qint64 idleKiB = statusKiB("VmRSS");
    QVERIFY(idleKiB > 0);
    if (!resetPeak())
        QSKIP("/proc/self/clear_refs cannot be written here; the peak would include the start");
    runStage(fx, window.get(), Stage(stage), input);
    const qint64 peakKiB = statusKiB("VmHWM");
    printFigure("idle_rss_kib", idleKiB);
    printFigure("peak_rss_kib", peakKiB);

    if (PeakTellsOfTheProgram)
        QVERIFY2(peakKiB - idleKiB < PeakAllowanceKiB,
                 qPrintable(QStringLiteral("idle %1 KiB, peak %2 KiB").arg(idleKiB).arg(peakKiB)));
    if (stage == Suggestions)
        QCOMPARE(suggestionModel(window.get())->stringList(), KeptSuggestions);
    else
        QCOMPARE(shownRows(window.get()), 0);
    // The answer did come, whole and compressed: the bound cut it off, not the wire.
    QVERIFY(!fx.requests(stage == Playlist ? QStringLiteral("/api/playlist/detail") : QStringLiteral("/api/search/get/web"))
                 .isEmpty());
}

void TestAnswerBound::compressedAnswerIsRead_data()
{
    addStageRows();
}

void TestAnswerBound::compressedAnswerIsRead()
{
    QFETCH(int, stage);
    AppFixture fx;
    auto window = fx.makeWindow();
    // Inflates to 2 MiB: the normal answer, then white space.
    runStage(fx, window.get(), Stage(stage), stageInput(Stage(stage), 2));
    // The catalogue's first page, four suggestions, the twelve tracks of a fault playlist.
    if (stage == Suggestions)
        QCOMPARE(suggestionModel(window.get())->rowCount(), 4);
    else
        QCOMPARE(shownRows(window.get()), stage == Search ? 30 : 12);
}

void TestAnswerBound::requestsCarryTheClientsHeaders()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    runStage(fx, window.get(), Search, QStringLiteral("rain"));
    runStage(fx, window.get(), Suggestions, QStringLiteral("rai"));
    runStage(fx, window.get(), Playlist, QStringLiteral("24381616"));
    // What the HTTP client sends of its own for a request that sets nothing.
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(
            QUrl(QStringLiteral("http://%1/bare").arg(QString::fromStdString(fx.server().serviceHost())))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        reply->deleteLater();
    }
    const auto bare = fx.requests(QStringLiteral("/bare"));
    QCOMPARE(bare.size(), 1);
    const Headers expected = headersOf(bare.first());
    QVERIFY(expected.contains({"Accept-Encoding", "gzip, deflate"}));
    const auto searches = fx.requests(QStringLiteral("/api/search/get/web"));
    const auto playlists = fx.requests(QStringLiteral("/api/playlist/detail"));
    QCOMPARE(searches.size(), 2);
    QCOMPARE(playlists.size(), 1);
    QCOMPARE(headersOf(searches.at(0)), expected);
    QCOMPARE(headersOf(searches.at(1)), expected);
    QCOMPARE(headersOf(playlists.at(0)), expected);
}

QTEST_MAIN(TestAnswerBound)
#include "tst_answerbound.moc"
