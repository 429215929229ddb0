// SPDX-License-Identifier: MIT
// A batch of songs that are all saved already, in a folder of as many saved songs: the index's
// first look at the folder (every tag read) and a later one (nothing changed), then the real
// window's batch from the click on "下载" until it reads "下载" again, without a request; with
// --fetch N, a batch that downloads N short songs into the same folder. Beside each of the
// window's cases, the longest hold of its event loop (HoldProbe): the first look when the window
// is up and after a folder change, a later look at a batch start and at a play start, the batch
// of all songs saved and its end with the playlist file, and a batch of as many songs none saved.
#include "app/mainwindow.h"
#include "benchsupport.h"
#include "download/downloadmanager.h"
#include "download/savedsongs.h"
#include "download/songtags.h"
#include "holdprobe.h"
#include "player/playbackcontroller.h"
#include "support/popups.h"
#include "savedfolder.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "windowdriver.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include <unistd.h>

namespace {
// What a case of the window took, and the longest its event loop was held meanwhile.
void printCase(const char *name, const HoldProbe &probe, qint64 startNs)
{
    const QByteArray stem(name);
    bench::printResult((stem + "_ms").constData(), double(bench::monotonicNs() - startNs) / 1e6);
    bench::printResult((stem + "_hold_ms").constData(), probe.longestHoldMs());
}

// The same songs in a second folder, linked, not copied: a folder change to a full folder.
void linkFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files)) {
        if (::link(QFile::encodeName(from + name).constData(), QFile::encodeName(to + name).constData()) != 0)
            bench::fail(QStringLiteral("cannot link %1").arg(name));
    }
}

void changeFolder(MainWindow *window, DownloadManager *downloads, const QString &folder, HoldProbe *probe,
                  const char *name)
{
    qint64 start = 0;
    const bool chosen = chooseFolder(window, [&](QFileDialog *dialog) {
        start = bench::monotonicNs();
        // The chooser's own end (its file model's worker joined) is Qt's: the holds count from
        // its destruction, the time from the choice.
        QObject::connect(dialog, &QObject::destroyed, probe, [probe] { probe->restart(); });
        pickFolder(dialog, QDir(folder).absolutePath());
    });
    if (!chosen || !QDir(downloads->folder()).absolutePath().endsWith(QDir(folder).absolutePath()))
        bench::fail(QStringLiteral("the folder %1 was not chosen").arg(folder));
    if (!bench::waitFor([downloads] { return downloads->isFolderRead(); }, 60000))
        bench::fail(QStringLiteral("the folder %1 was not read").arg(folder));
    if (name)
        printCase(name, *probe, start);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bench::useStandInHosts(arguments);
    const int songs = bench::argument(arguments, QStringLiteral("songs"), QStringLiteral("10000")).toInt();
    const QString folder = QStringLiteral("Miusc/");
    const QString otherFolder = QStringLiteral("Other/");
    const QString emptyFolder = QStringLiteral("Empty/");
    // What an earlier run left, a queue among it, would change this one.
    for (const QString &left : {folder, otherFolder, emptyFolder})
        QDir(left).removeRecursively();
    QFile::remove(QStringLiteral("queue.journal"));
    QFile::remove(QStringLiteral("config.ini"));
    bench::writeSavedSongs(folder, bench::generatedSongs(songs));
    linkFolder(folder, otherFolder);
    QDir().mkpath(emptyFolder);

    SavedSongIndex index;
    qint64 start = bench::monotonicNs();
    index.refresh(folder, readSongIdentity);
    bench::printResult("first_look_ms", double(bench::monotonicNs() - start) / 1e6);
    start = bench::monotonicNs();
    index.refresh(folder, readSongIdentity);
    bench::printResult("later_look_ms", double(bench::monotonicNs() - start) / 1e6);
    if (!index.holdsSong(folder, QString::number(standin::GeneratedSongBase + songs)))
        bench::fail(QStringLiteral("the index does not hold the last song"));

    MainWindow window;
    auto *downloads = window.findChild<DownloadManager *>();
    auto *playback = window.findChild<PlaybackController *>();
    HoldProbe probe;
    start = bench::monotonicNs();
    bench::showWindow(&window);
    // The media back end is made after the first frame, in one hold of its own that the start-up
    // benchmark times; the look's holds are counted from then on, its time from the show.
    if (!bench::waitFor([playback] { return playback->player() != nullptr; }, 60000))
        bench::fail(QStringLiteral("the player was not made"));
    probe.restart();
    if (!bench::waitFor([downloads] { return downloads->isFolderRead(); }, 60000))
        bench::fail(QStringLiteral("the folder was not read when the window was up"));
    printCase("start_look", probe, start);

    auto *line = window.findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    auto *button = window.findChild<QPushButton *>(QStringLiteral("pushButton"));
    QListView *view = bench::listPlaylist(&window, standin::DistinctPlaylistBase + songs, songs);
    view->selectAll();
    // The end: from the count's last change before it to "下载" again, the playlist file written.
    HoldProbe endProbe;
    qint64 endStart = 0;
    QObject::connect(downloads, &DownloadManager::counterChanged, &endProbe, [&](const QString &text) {
        if (text == QStringLiteral("下载"))
            return;
        endProbe.restart();
        endStart = bench::monotonicNs();
    });
    probe.restart();
    bench::printResult("batch_s", bench::runBatch(button, 60000));
    bench::printResult("saved_batch_hold_ms", probe.longestHoldMs());
    printCase("batch_end", endProbe, endStart);
    QObject::disconnect(downloads, &DownloadManager::counterChanged, &endProbe, nullptr);
    const QString playlistFile = folder + QStringLiteral("Generated %1 tracks.m3u8").arg(songs);
    QFile playlist(playlistFile);
    if (!playlist.open(QIODevice::ReadOnly) || playlist.readAll().count("\n#EXTINF:") != songs)
        bench::fail(QStringLiteral("the playlist file %1 does not list every song").arg(playlistFile));

    for (int row = 0; row < songs; ++row) {
        if (view->model()->index(row, 0).data(ProgressRole).toInt() != ProgressBarWidth)
            bench::fail(QStringLiteral("row %1 is not shown saved").arg(row));
    }
    int files = QDir(folder).entryList({QStringLiteral("*.mp3")}, QDir::Files).size();
    if (files != songs)
        bench::fail(QStringLiteral("%1 song files in the folder, %2 expected").arg(files).arg(songs));

    // A later look, nothing changed: a batch of one saved song, and a play start of another.
    view->clearSelection();
    view->selectionModel()->select(view->model()->index(songs / 2, 0), QItemSelectionModel::Select);
    probe.restart();
    start = bench::monotonicNs();
    bench::runBatch(button, 60000);
    printCase("batch_start_look", probe, start);
    bool started = false;
    QObject::connect(playback, &PlaybackController::songStarted, &probe, [&started] { started = true; });
    view->setCurrentIndex(view->model()->index(songs - 1, 0));
    probe.restart();
    start = bench::monotonicNs();
    QTest::keyClick(view, Qt::Key_Return);
    if (!bench::waitFor([&started] { return started; }, 60000))
        bench::fail(QStringLiteral("the saved song did not start"));
    printCase("play_start_look", probe, start);
    // The back end may still load it; a quiet player is what the cases after want.
    QMetaObject::invokeMethod(&window, "on_btn_play_clicked");

    changeFolder(&window, downloads, otherFolder, &probe, "folder_change_look");
    changeFolder(&window, downloads, folder, &probe, nullptr);

    // --fetch N: then N short songs downloaded into that folder, each written, tagged, synced and
    // renamed as any download is; in batches of a search page (30 songs), their times added.
    const int fetched = bench::argument(arguments, QStringLiteral("fetch"), QStringLiteral("0")).toInt();
    if (fetched > 0) {
        constexpr int PageSongs = 30;
        double fetchSeconds = 0;
        for (int first = 1; first <= fetched; first += PageSongs) {
            const int count = std::min(PageSongs, fetched - first + 1);
            QStringList ids;
            for (int k = first; k < first + count; ++k)
                ids << QString::number(standin::ShortSongBase + k);
            line->setText(QStringLiteral("song-") + ids.join(QLatin1Char(',')));
            QTest::keyClick(line, Qt::Key_Return);
            if (!bench::waitFor([&] {
                    return view->model()->rowCount() == count
                        && itemDataFromVariant(view->model()->index(0, 0).data(SongRole)).id == ids.first();
                }, 60000))
                bench::fail(QStringLiteral("the short songs were not listed"));
            view->selectAll();
            fetchSeconds += bench::runBatch(button, 600000);
        }
        bench::printResult("fetch_batch_s", fetchSeconds);
        files = QDir(folder).entryList({QStringLiteral("*.mp3")}, QDir::Files).size();
        if (files != songs + fetched)
            bench::fail(QStringLiteral("%1 song files after fetching, %2 expected").arg(files).arg(songs + fetched));
    }
    // The same songs listed, none saved in the folder now in use, asked for at once: until the
    // first is saved, the request and the fetches beside it.
    changeFolder(&window, downloads, emptyFolder, &probe, nullptr);
    if (view->model()->rowCount() != songs)
        view = bench::listPlaylist(&window, standin::DistinctPlaylistBase + songs, songs);
    view->selectAll();
    probe.restart();
    start = bench::monotonicNs();
    button->click();
    if (!bench::waitFor([&] { return !QDir(emptyFolder).entryList({QStringLiteral("*.mp3")}, QDir::Files).isEmpty(); },
                        60000))
        bench::fail(QStringLiteral("no song of the batch none saved was saved"));
    printCase("unsaved_batch", probe, start);
    if (!button->text().endsWith(QStringLiteral("/%1").arg(songs)))
        bench::fail(QStringLiteral("the button reads %1").arg(button->text()));
    // Ten thousand fetches are not waited for; the next run begins without this queue.
    downloads->stop();
    for (const QString &left : {folder, otherFolder, emptyFolder})
        QDir(left).removeRecursively();
    QFile::remove(QStringLiteral("queue.journal"));
    QFile::remove(QStringLiteral("config.ini"));
    return 0;
}
