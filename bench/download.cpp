// SPDX-License-Identifier: MIT
// Download throughput: one big song (or --songs N of them, one MiB apart, fetched --parallel at
// once) through the real window's "下载" button, normal quality, tags on. --source paced: the stand-in makes the song piece by piece; fast: it sends it from
// memory in one write, faster than the program can store it. --body mpeg: MPEG audio; text: a
// body that is no MPEG audio. Also how long the step that ends the transfer (tag and rename)
// held the event loop.
#include "app/mainwindow.h"
#include "benchsupport.h"
#include "service/hostsettings.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "windowdriver.h"

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bench::useStandInHosts(arguments);
    const qint64 mebibytes = bench::argument(arguments, QStringLiteral("mib"), QStringLiteral("200")).toLongLong();
    const bool fast = bench::argument(arguments, QStringLiteral("source"), QStringLiteral("paced")) == QLatin1String("fast");
    const bool text = bench::argument(arguments, QStringLiteral("body"), QStringLiteral("mpeg")) == QLatin1String("text");
    const qint64 base = (fast ? standin::FastSongBase : standin::BigSongBase) + (text ? standin::NotMpegBigSongOffset : 0);
    const int songs = bench::argument(arguments, QStringLiteral("songs"), QStringLiteral("1")).toInt();
    HostSettings settings = hostSettings();
    settings.parallel = bench::argument(arguments, QStringLiteral("parallel"), QString::number(settings.parallel)).toInt();
    setHostSettings(settings);

    MainWindow window;
    bench::showWindow(&window);
    QStringList ids;
    for (int i = 0; i < songs; ++i)
        ids << QString::number(base + mebibytes + i);
    QListView *view = bench::listSongs(&window, ids);
    view->selectionModel()->select(QItemSelection(view->model()->index(0, 0), view->model()->index(songs - 1, 0)),
                                   QItemSelectionModel::ClearAndSelect);
    auto *button = window.findChild<QPushButton *>(QStringLiteral("pushButton"));

    bench::runEventsFor(200);
    const qint64 idleKb = bench::residentKb();
    bench::resetPeakRss();

    // A tick every millisecond; the row's bar turns full right after the tag step and the
    // rename, within the event that ran them: the time since the last tick is their hold.
    qint64 lastTickNs = bench::monotonicNs();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&lastTickNs] { lastTickNs = bench::monotonicNs(); });
    ticker.start(1);
    double tagHoldMs = -1;
    QObject::connect(view->model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &first, const QModelIndex &, const QVector<int> &roles) {
                         if (roles.contains(ProgressRole) && first.data(ProgressRole).toInt() == ProgressBarWidth)
                             tagHoldMs = double(bench::monotonicNs() - lastTickNs) / 1e6;
                     });

    const double seconds = bench::runBatch(button, 600000);
    const qint64 peakKb = bench::peakResidentKb();

    QVector<qint64> sizes = bench::savedAudioSizes(QStringLiteral("Miusc"));
    std::sort(sizes.begin(), sizes.end());
    QVector<qint64> expected;
    for (int i = 0; i < songs; ++i)
        expected.append((mebibytes + i) << 20);
    if (sizes != expected)
        bench::fail(QStringLiteral("expected %1 files of %2 MiB of audio and up in Miusc/").arg(songs).arg(mebibytes));
    QDir(QStringLiteral("Miusc")).removeRecursively();

    bench::printResult("seconds", seconds);
    bench::printResult("idle_kb", double(idleKb));
    bench::printResult("peak_kb", double(peakKb));
    bench::printResult("tag_hold_ms", tagHoldMs);
    return 0;
}
