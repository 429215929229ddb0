// SPDX-License-Identifier: MIT
// The impatient user: a fixed-seed script of double-clicks, batch starts and restarts, quality
// toggles, typing, pasted playlist links and list replacements, fired every few milliseconds so
// that most steps land inside the waits of searches, play links and download starts.
#include "download/downloadfiles.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/loopwatch.h"
#include "support/savedsong.h"
#include "support/songoutcome.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <functional>

namespace {
constexpr quint32 Seed = 20261221;
constexpr int Steps = 120;
constexpr int StepIntervalMs = 25;
const QString Folder = QStringLiteral("./Miusc/");

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestImpatient : public QObject
{
    Q_OBJECT

private slots:
    void scriptedStorm();

private:
    void step();
    // Every song the list has shown, by the file names a download of it may take.
    void rememberShownSongs();
    QListView *list() const { return AppFixture::widget<QListView>(m_window, "listView"); }
    int randomRow();

    AppFixture *m_fixture = nullptr;
    MainWindow *m_window = nullptr;
    QRandomGenerator m_random{Seed};
    int m_step = 0;
    QHash<QString, QPair<QString, bool>> m_fileSongs; // file name -> song id, high quality
    QSet<QByteArray> m_logLines;
};

int TestImpatient::randomRow()
{
    const int rows = list()->model()->rowCount();
    return rows > 0 ? m_random.bounded(rows) : -1;
}

void TestImpatient::rememberShownSongs()
{
    const QAbstractItemModel *model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const ItemData song = itemDataFromVariant(model->index(row, 0).data(SongRole));
        for (bool highQuality : {false, true}) {
            m_fileSongs.insert(songFileName(song.artists, song.name, highQuality), {song.id, highQuality});
            m_fileSongs.insert(collidingSongFileName(song.artists, song.name, song.id, highQuality),
                               {song.id, highQuality});
        }
        m_logLines.insert(failureLogLine(song.name).chopped(1));
    }
}

void TestImpatient::step()
{
    ++m_step;
    rememberShownSongs();
    auto *line = AppFixture::widget<QLineEdit>(m_window, "lineEdit");
    const QStringList keywords = {QStringLiteral("fault-mix"), QStringLiteral("fault-delay-300"), QStringLiteral("rain"),
                                  QStringLiteral("fault-stall-100"), QStringLiteral("hostile")};
    const std::int64_t playlists[] = {31415926, 24381616,
                                      standin::faultId(standin::PlaylistFaultBase, standin::Fault::Delay, 400)};
    switch (m_random.bounded(7)) {
    case 0:
        if (const int row = randomRow(); row >= 0 && list()->visualRect(list()->model()->index(row, 0)).isValid())
            AppFixture::doubleClickRow(list(), list()->model()->index(row, 0));
        break;
    case 1: {
        list()->selectionModel()->clearSelection();
        for (int i = 0; i < 1 + int(m_random.bounded(4)); ++i) {
            if (const int row = randomRow(); row >= 0)
                list()->selectionModel()->select(list()->model()->index(row, 0), QItemSelectionModel::Select);
        }
        QTest::mouseClick(AppFixture::widget<QPushButton>(m_window, "pushButton"), Qt::LeftButton);
        break;
    }
    case 2:
        AppFixture::widget<QCheckBox>(m_window, "checkBox")->toggle();
        break;
    case 3:
        line->setFocus();
        if (m_random.bounded(3) == 0)
            QTest::keyClick(line, Qt::Key_Backspace);
        else
            QTest::keyClick(line, char('a' + m_random.bounded(26)));
        break;
    case 4:
        line->setText(QString::fromStdString(m_fixture->server().playlistLink(playlists[m_random.bounded(3)])));
        QTest::keyClick(line, Qt::Key_Return);
        break;
    default:
        AppFixture::search(m_window, keywords.at(int(m_random.bounded(keywords.size()))));
        break;
    }
}

void TestImpatient::scriptedStorm()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    m_fixture = &fx;
    m_window = window.get();
    AppFixture::search(m_window, QStringLiteral("fault-mix"));

    const LoopWatch watch;
    QTimer script;
    // Each tick runs inside whatever wait is running then, and may start a wait of its own.
    connect(&script, &QTimer::timeout, this, [this, &script] {
        if (m_step == Steps)
            script.stop();
        else
            step();
    });
    script.start(StepIntervalMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_step, Steps, 120000);
    auto *button = AppFixture::widget<QPushButton>(m_window, "pushButton");
    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("下载"), 60000);
    const qint64 gap = watch.longestGapMs();
    printFigure("impatient_steps", m_step);
    printFigure("longest_loop_gap_ms", gap);

    // Cancelled and restarted entries leave nothing behind; what is there is whole.
    QDirIterator files(fx.workDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        const QString relative = QDir(fx.workDir()).relativeFilePath(file.filePath());
        QVERIFY2(relative.startsWith(QLatin1String("Miusc/")), qPrintable(relative));
        if (file.fileName() == QLatin1String("log.txt")) {
            for (const QByteArray &logLine : bytesOf(file.filePath()).split('\n'))
                QVERIFY2(logLine.isEmpty() || m_logLines.contains(logLine), logLine.constData());
            continue;
        }
        QVERIFY2(m_fileSongs.contains(file.fileName()), qPrintable(relative));
        const auto [id, highQuality] = m_fileSongs.value(file.fileName());
        QVERIFY2(audioAfterTag(file.filePath()) == QByteArray::fromStdString(fx.server().audioBytes(id.toStdString(), highQuality)),
                 qPrintable(relative));
    }

    // The window still works: a last batch of three ends with each song saved or logged. The
    // songs are read at the click: a playlist answer still on its way may replace the list.
    AppFixture::search(m_window, QString());
    QVERIFY(list()->model()->rowCount() >= 3);
    list()->selectionModel()->clearSelection();
    QList<ItemData> batch;
    for (int row = 0; row < 3; ++row) {
        list()->selectionModel()->select(list()->model()->index(row, 0), QItemSelectionModel::Select);
        batch << itemDataFromVariant(list()->model()->index(row, 0).data(SongRole));
    }
    const bool highQuality = AppFixture::widget<QCheckBox>(m_window, "checkBox")->isChecked();
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("下载"), 30000);
    for (const ItemData &song : batch)
        QVERIFY2(songOutcome(fx.server(), Folder, song, highQuality) != SongOutcome::Lost, qPrintable(song.name));
    QVERIFY2(gap < 250, qPrintable(QStringLiteral("the event loop froze for %1 ms").arg(gap)));
}

QTEST_MAIN(TestImpatient)
#include "tst_impatient.moc"
