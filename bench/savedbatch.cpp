// SPDX-License-Identifier: MIT
// A batch of songs that are all saved already, in a folder of as many saved songs: the index's
// first look at the folder (every tag read) and a later one (nothing changed), then the real
// window's batch from the click on "下载" until it reads "下载" again, without a request; with
// --fetch N, a batch that downloads N short songs into the same folder.
#include "app/mainwindow.h"
#include "benchsupport.h"
#include "download/savedsongs.h"
#include "download/songtags.h"
#include "savedfolder.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "windowdriver.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <algorithm>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bench::useStandInHosts(arguments);
    const int songs = bench::argument(arguments, QStringLiteral("songs"), QStringLiteral("10000")).toInt();
    const QString folder = QStringLiteral("Miusc/");
    bench::writeSavedSongs(folder, bench::generatedSongs(songs));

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
    bench::showWindow(&window);
    auto *line = window.findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    auto *button = window.findChild<QPushButton *>(QStringLiteral("pushButton"));
    QListView *view = bench::listPlaylist(&window, standin::DistinctPlaylistBase + songs, songs);
    view->selectAll();
    bench::printResult("batch_s", bench::runBatch(button, 60000));

    for (int row = 0; row < songs; ++row) {
        if (view->model()->index(row, 0).data(ProgressRole).toInt() != ProgressBarWidth)
            bench::fail(QStringLiteral("row %1 is not shown saved").arg(row));
    }
    int files = QDir(folder).entryList({QStringLiteral("*.mp3")}, QDir::Files).size();
    if (files != songs)
        bench::fail(QStringLiteral("%1 song files in the folder, %2 expected").arg(files).arg(songs));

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
    QDir(folder).removeRecursively();
    return 0;
}
