// SPDX-License-Identifier: MIT
// The download folder as the window follows it: changes another program makes there show within
// a second, a play start or a batch start with nothing changed lists and opens nothing, and a
// batch of 10,000 saved songs ends, a slice at a time, with its counter and playlist file.
#include "app/mainwindow.h"
#include "download/downloadfiles.h"
#include "download/downloadmanager.h"
#include "download/savedfolderwatch.h"
#include "download/songtags.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/savedsong.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// A change by another program is seen within a second; the rest is the look's own time.
constexpr int SeenTimeoutMs = 2000;
constexpr int BatchTimeoutMs = 60000;
constexpr std::int64_t SavedSong = standin::ShortSongBase + 1;
constexpr std::int64_t OtherSong = standin::ShortSongBase + 2;
constexpr int ManySongs = 10000;

const QString Idle = QStringLiteral("下载");

QAbstractItemModel *shownModel(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView")->model();
}

DownloadManager *downloads(MainWindow *window)
{
    return window->findChild<DownloadManager *>();
}

int rowOfSong(MainWindow *window, std::int64_t songId)
{
    for (int row = 0; row < shownModel(window)->rowCount(); ++row) {
        if (itemDataFromVariant(shownModel(window)->index(row, 0).data(SongRole)).id == QString::number(songId))
            return row;
    }
    return -1;
}

int rowProgress(MainWindow *window, std::int64_t songId)
{
    return shownModel(window)->index(rowOfSong(window, songId), 0).data(ProgressRole).toInt();
}

// Saves the song as another program would leave it: under any name, with the program's tag.
QString saveSong(AppFixture &fx, std::int64_t songId, const QString &path)
{
    SongTags tags;
    tags.title = QStringLiteral("Short");
    tags.songId = QString::number(songId);
    const QByteArray audio = QByteArray::fromStdString(fx.server().audioBytes(tags.songId.toStdString(), false));
    return writeTaggedSong(path, tags, audio) ? path : QString();
}

void downloadRows(MainWindow *window, const QVector<std::int64_t> &songIds)
{
    QItemSelectionModel *selection = AppFixture::widget<QListView>(window, "listView")->selectionModel();
    selection->clearSelection();
    for (const std::int64_t id : songIds)
        selection->select(shownModel(window)->index(rowOfSong(window, id), 0), QItemSelectionModel::Select);
    QTest::mouseClick(AppFixture::widget<QPushButton>(window, "pushButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(AppFixture::widget<QPushButton>(window, "pushButton")->text(), Idle, BatchTimeoutMs);
}

QString audioTarget(std::int64_t songId)
{
    return QStringLiteral("/audio/%1.mp3").arg(songId);
}
} // namespace

class TestSavedFolder : public QObject
{
    Q_OBJECT

private slots:
    void changeByAnotherProgramSeen_data();
    void changeByAnotherProgramSeen();
    void nothingChangedOpensNothing();
    void tenThousandSavedSongsInOneBatch();
};

void TestSavedFolder::changeByAnotherProgramSeen_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("song");
    QTest::addColumn<QString>("fileAfter"); // relative to the folder; empty: none
    QTest::addColumn<int>("markAfter");
    QTest::newRow("deleted") << "delete" << qint64(SavedSong) << QString() << int(ProgressNone);
    QTest::newRow("renamed") << "rename" << qint64(SavedSong) << "renamed.mp3" << int(ProgressBarWidth);
    QTest::newRow("added") << "add" << qint64(OtherSong) << "copied in.mp3" << int(ProgressBarWidth);
}

// The window runs meanwhile; the test is the other program.
void TestSavedFolder::changeByAnotherProgramSeen()
{
    QFETCH(QString, change);
    QFETCH(qint64, song);
    QFETCH(QString, fileAfter);
    QFETCH(int, markAfter);
    AppFixture fx;
    const QString folder = fx.workDir() + QStringLiteral("/Miusc/");
    QVERIFY(QDir().mkpath(folder));
    const QString saved = saveSong(fx, SavedSong, folder + QStringLiteral("kept.mp3"));
    QVERIFY(!saved.isEmpty());
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), QStringLiteral("song-%1,%2").arg(SavedSong).arg(OtherSong));
    QTRY_VERIFY_WITH_TIMEOUT(downloads(window.get())->isFolderRead(), SeenTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(rowProgress(window.get(), SavedSong), int(ProgressBarWidth), SeenTimeoutMs);
    QCOMPARE(rowProgress(window.get(), OtherSong), int(ProgressNone));

    if (change == QLatin1String("delete"))
        QVERIFY(QFile::remove(saved));
    else if (change == QLatin1String("rename"))
        QVERIFY(QFile::rename(saved, folder + fileAfter));
    else
        QVERIFY(!saveSong(fx, OtherSong, folder + fileAfter).isEmpty());

    const QString expected = fileAfter.isEmpty() ? QString() : QDir(downloads(window.get())->folder()).filePath(fileAfter);
    QTRY_COMPARE_WITH_TIMEOUT(rowProgress(window.get(), song), markAfter, SeenTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(downloads(window.get())->savedFileOf(QString::number(song)), expected, SeenTimeoutMs);

    // A batch goes by what the folder holds now: a song gone is fetched again, one there is not.
    fx.server().clearRequests();
    downloadRows(window.get(), {song});
    QCOMPARE(fx.requests(audioTarget(song)).size(), fileAfter.isEmpty() ? 1 : 0);
    QCOMPARE(rowProgress(window.get(), song), int(ProgressBarWidth));
}

// The folder was read once when the window came up; nothing changed since, so a play start and a
// batch start list no folder and open no file.
void TestSavedFolder::nothingChangedOpensNothing()
{
    AppFixture fx;
    const QString folder = fx.workDir() + QStringLiteral("/Miusc/");
    QVERIFY(QDir().mkpath(folder));
    const QString saved = saveSong(fx, SavedSong, folder + QStringLiteral("kept.mp3"));
    QVERIFY(!saveSong(fx, OtherSong, folder + QStringLiteral("other.mp3")).isEmpty());
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), QStringLiteral("song-%1,%2").arg(SavedSong).arg(OtherSong));
    QTRY_VERIFY_WITH_TIMEOUT(downloads(window.get())->isFolderRead(), SeenTimeoutMs);
    const SavedFolderWatch *watch = downloads(window.get())->savedFolders();
    QCOMPARE(watch->looks(), 1);
    QCOMPARE(watch->identitiesRead(), 2);

    AppFixture::doubleClickRow(AppFixture::widget<QListView>(window.get(), "listView"),
                               shownModel(window.get())->index(rowOfSong(window.get(), SavedSong), 0));
    AppFixture::awaitPlayStart(window.get());
    fx.server().clearRequests();
    downloadRows(window.get(), {SavedSong, OtherSong});

    QVERIFY(fx.requests().isEmpty());
    QCOMPARE(watch->looks(), 1);
    QCOMPARE(watch->identitiesRead(), 2);
}

// Ten thousand songs saved before, asked for at once from their playlist: the batch ends a slice at
// a time (the event loop runs amid it, the button counting), up to all of them, and leaves the
// playlist file with every song in the list's order, without a request.
void TestSavedFolder::tenThousandSavedSongsInOneBatch()
{
    // A playlist answer of 10,000 songs may pause longer than the usual stall limit on a loaded
    // machine under the sanitizers; this test is not about stalls.
    AppFixture fx(BatchTimeoutMs);
    const QString folder = fx.workDir() + QStringLiteral("/Miusc/");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray audio = QByteArray::fromStdString(fx.server().audioBytes(std::to_string(SavedSong), false));
    for (int k = 1; k <= ManySongs; ++k) {
        SongTags tags;
        tags.title = QStringLiteral("Generated song %1").arg(k);
        tags.artists = QStringList(QStringLiteral("Stand-in"));
        tags.songId = QString::number(standin::GeneratedSongBase + k);
        QVERIFY(writeTaggedSong(folder + songFileName(fileArtistsText(tags.artists), tags.title, false), tags, audio));
    }
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), QString::fromStdString(fx.server().playlistLink(standin::DistinctPlaylistBase + ManySongs)));
    QTRY_COMPARE_WITH_TIMEOUT(shownModel(window.get())->rowCount(), ManySongs, BatchTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(downloads(window.get())->isFolderRead(), BatchTimeoutMs);

    DownloadManager *manager = downloads(window.get());
    QStringList counts;
    connect(manager, &DownloadManager::counterChanged, this, [&counts](const QString &text) { counts << text; });
    // Ticks of the event loop that found the button counting between none and all.
    auto *button = AppFixture::widget<QPushButton>(window.get(), "pushButton");
    int ticksAmidBatch = 0;
    QTimer tick;
    tick.setInterval(0);
    connect(&tick, &QTimer::timeout, this, [&] {
        const int ended = button->text().section(QLatin1Char('/'), 0, 0).toInt();
        ticksAmidBatch += ended > 0 && ended < ManySongs;
    });
    tick.start();
    fx.server().clearRequests();
    AppFixture::widget<QListView>(window.get(), "listView")->selectAll();
    QTest::mouseClick(AppFixture::widget<QPushButton>(window.get(), "pushButton"), Qt::LeftButton);
    // So large a selection is queued from the next event.
    QTRY_VERIFY_WITH_TIMEOUT(!counts.isEmpty(), BatchTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(AppFixture::widget<QPushButton>(window.get(), "pushButton")->text(), Idle, BatchTimeoutMs);
    tick.stop();

    QVERIFY(ticksAmidBatch > 0);
    QVERIFY(fx.requests().isEmpty());
    QVERIFY(counts.size() >= 2);
    QCOMPARE(counts.last(), Idle);
    int ended = -1;
    for (const QString &count : counts.mid(0, counts.size() - 1)) {
        QVERIFY2(count.endsWith(QStringLiteral("/%1").arg(ManySongs)), qPrintable(count));
        const int now = count.section(QLatin1Char('/'), 0, 0).toInt();
        QVERIFY2(now >= ended, qPrintable(count));
        ended = now;
    }
    QFile playlist(folder + QStringLiteral("Generated %1 tracks.m3u8").arg(ManySongs));
    QVERIFY(playlist.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = playlist.readAll().split('\n');
    QCOMPARE(lines.size(), 2 * ManySongs + 2);
    QCOMPARE(lines.at(1), QByteArray("#EXTINF:3,Stand-in - Generated song 1"));
    QCOMPARE(lines.at(2), songFileName(QStringLiteral("Stand-in"), QStringLiteral("Generated song 1"), false).toUtf8());
    QCOMPARE(lines.at(2 * ManySongs), songFileName(QStringLiteral("Stand-in"),
                                                   QStringLiteral("Generated song %1").arg(ManySongs), false).toUtf8());
    for (int k = 0; k < ManySongs; ++k)
        QVERIFY2(lines.at(1 + 2 * k).startsWith("#EXTINF:"), lines.at(1 + 2 * k).constData());
    for (int row = 0; row < ManySongs; ++row)
        QCOMPARE(shownModel(window.get())->index(row, 0).data(ProgressRole).toInt(), int(ProgressBarWidth));
}

QTEST_MAIN(TestSavedFolder)
#include "tst_savedfolder.moc"
