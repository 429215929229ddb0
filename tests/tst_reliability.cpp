// SPDX-License-Identifier: MIT
// Nothing lost: a batch of thirty songs with a different failure in every fifth place ends
// with each song whole on disk or named in the failure log, and the button idle again.
#include "download/attemptplan.h"
#include "download/downloadfiles.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/loopwatch.h"
#include "support/songoutcome.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {
constexpr int BatchSize = 30;

// Faults that stop misbehaving within an entry's attempts.
bool passesWhenTriedAgain(standin::Fault fault, int n)
{
    switch (fault) {
    case standin::Fault::Unavailable:
    case standin::Fault::Dropped:
        return n > 0 && n < MaxAttempts;
    case standin::Fault::TooManyRequests:
    case standin::Fault::Cut:
    case standin::Fault::CutNoRanges:
        return true;
    default:
        return false;
    }
}

// Reserved songs fail in the stages their range names, unless they pass when tried again; the
// others go through.
bool failsIn(const QString &id, bool highQuality)
{
    const qint64 number = id.toLongLong();
    auto failsAt = [number](std::int64_t base) {
        const qint64 rel = number - base;
        return rel >= 10000 && rel < 100 * 10000 && !passesWhenTriedAgain(standin::Fault(rel / 10000), int(rel % 10000));
    };
    return failsAt(standin::AudioFaultBase) || (!highQuality && failsAt(standin::RedirectFaultBase))
        || (highQuality && failsAt(standin::ProxyFaultBase));
}
} // namespace

class TestReliability : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void nothingLost_data();
    void nothingLost();

private:
    int m_queued = 0;
    int m_saved = 0;
    int m_logged = 0;
    QStringList m_lost;
    qint64 m_longestGapMs = 0;
};

void TestReliability::cleanupTestCase()
{
    printFigure("songs_queued", m_queued);
    printFigure("songs_complete", m_saved);
    printFigure("songs_logged", m_logged);
    printFigure("songs_lost", m_lost.size());
    printFigure("longest_loop_gap_ms", m_longestGapMs);
    // Over both batches, after the figures: a loss in one does not hide the other's.
    QVERIFY2(m_lost.isEmpty(), qPrintable(m_lost.join(QLatin1String(", "))));
}

void TestReliability::nothingLost_data()
{
    QTest::addColumn<bool>("highQuality");
    QTest::newRow("normal quality") << false;
    QTest::newRow("high quality") << true;
}

void TestReliability::nothingLost()
{
    QFETCH(bool, highQuality);
    AppFixture fx;
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), QStringLiteral("fault-mix"));
    auto *list = AppFixture::widget<QListView>(window.get(), "listView");
    QAbstractItemModel *model = list->model();
    QCOMPARE(model->rowCount(), BatchSize);

    for (int row = 0; row < BatchSize; ++row)
        list->selectionModel()->select(model->index(row, 0), QItemSelectionModel::Select);
    AppFixture::widget<QCheckBox>(window.get(), "checkBox")->setChecked(highQuality);
    auto *button = AppFixture::widget<QPushButton>(window.get(), "pushButton");
    const LoopWatch watch;
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("下载"), 120000);
    const qint64 gap = watch.longestGapMs();
    m_longestGapMs = std::max(m_longestGapMs, gap);

    // Every song is counted before any check stops the row.
    const int savedBefore = m_saved;
    QStringList wrong;
    QList<QByteArray> failedLines;
    for (int row = 0; row < BatchSize; ++row) {
        const ItemData song = itemDataFromVariant(model->index(row, 0).data(SongRole));
        const SongOutcome outcome = songOutcome(fx.server(), QStringLiteral("./Miusc/"), song, highQuality);
        const QString what = song.id + QLatin1Char(' ') + song.name + QLatin1String(": ") + outcomeName(outcome);
        ++m_queued;
        m_saved += outcome == SongOutcome::Saved;
        m_logged += outcome == SongOutcome::Logged;
        if (outcome == SongOutcome::Lost) {
            m_lost << what;
            continue;
        }
        const bool fails = failsIn(song.id, highQuality);
        if (fails)
            failedLines << failureLogLine(song.name).chopped(1);
        if (outcome != (fails ? SongOutcome::Logged : SongOutcome::Saved))
            wrong << what;
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String(", "))));
    // One line per failed song and none for a saved one: a retried or doubly finished entry
    // would log twice.
    QFile log(QStringLiteral("Miusc/log.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QList<QByteArray> logged = log.readAll().split('\n');
    logged.removeAll(QByteArray());
    std::sort(logged.begin(), logged.end());
    std::sort(failedLines.begin(), failedLines.end());
    QCOMPARE(logged, failedLines);
    // Nothing but the songs, their lyrics and the log: no partial file left behind.
    const QStringList files = QDir(QStringLiteral("Miusc")).entryList(QDir::Files);
    QCOMPARE(files.size() - files.filter(QRegularExpression(QStringLiteral("\\.lrc$"))).size(), m_saved - savedBefore + 1);
    QVERIFY2(gap < 250, qPrintable(QStringLiteral("the event loop froze for %1 ms").arg(gap)));
}

QTEST_MAIN(TestReliability)
#include "tst_reliability.moc"
