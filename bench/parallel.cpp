// SPDX-License-Identifier: MIT
// A batch of songs fetched side by side: the real window lists a playlist of the stand-in's batch
// songs, all rows are selected and "下载" clicked, until it reads "下载" again. The window reads
// [download] parallel, cover and lyrics from the service.ini written here, as the program reads
// its own; also the peak resident memory of the batch above the idle memory before it, the
// longest hold of the event loop while it ran, the GUI thread's CPU time over the batch, and how
// many songs came with a cover and a .lrc.
#include "app/mainwindow.h"
#include "benchsupport.h"
#include "download/songtags.h"
#include "holdprobe.h"
#include "service/hostsettings.h"
#include "windowdriver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QSettings>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString service = bench::argument(arguments, QStringLiteral("service"));
    const QString proxy = bench::argument(arguments, QStringLiteral("proxy"));
    const QString parallel = bench::argument(arguments, QStringLiteral("parallel"), QStringLiteral("3"));
    const QString cover = bench::argument(arguments, QStringLiteral("cover"), QStringLiteral("true"));
    const QString lyrics = bench::argument(arguments, QStringLiteral("lyrics"), QStringLiteral("true"));
    const qint64 playlist = bench::argument(arguments, QStringLiteral("playlist")).toLongLong();
    const int songs = bench::argument(arguments, QStringLiteral("songs")).toInt();
    const qint64 bytes = bench::argument(arguments, QStringLiteral("bytes")).toLongLong();
    if (service.isEmpty() || proxy.isEmpty() || playlist <= 0 || songs <= 0 || bytes <= 0)
        bench::fail(QStringLiteral("--service, --proxy, --playlist, --songs and --bytes are required"));

    const QString ini = QStringLiteral("./service.ini");
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(QStringLiteral("[hosts]\nservice=%1\nproxy=%2\n\n[download]\nparallel=%3\ncover=%4\nlyrics=%5\n")
                          .arg(service, proxy, parallel, cover, lyrics)
                          .toUtf8())
            < 0)
        bench::fail(QStringLiteral("cannot write %1").arg(ini));
    file.close();
    setHostSettings(HostSettings::fromFile(ini));

    const QString folder = QStringLiteral("Miusc");
    QDir(folder).removeRecursively();
    MainWindow window;
    bench::showWindow(&window);
    QListView *view = bench::listPlaylist(&window, playlist, songs);
    view->selectAll();
    auto *button = window.findChild<QPushButton *>(QStringLiteral("pushButton"));

    bench::runEventsFor(200);
    const qint64 idleKb = bench::residentKb();
    bench::resetPeakRss();
    HoldProbe probe;
    const double cpuBefore = bench::threadCpuSeconds();
    const double seconds = bench::runBatch(button, 600000);
    const double guiCpuMs = (bench::threadCpuSeconds() - cpuBefore) * 1000;
    const double holdMs = probe.longestHoldMs();
    const qint64 peakKb = bench::peakResidentKb();
    // The lyrics files of the last songs are written a moment after the button reads "下载".
    bench::runEventsFor(200);
    int covers = 0;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.mp3")}, QDir::Files))
        covers += readFrontCover(folder + QLatin1Char('/') + name).isEmpty() ? 0 : 1;
    const int lyricsFiles = QDir(folder).entryList({QStringLiteral("*.lrc")}, QDir::Files).size();

    const QVector<qint64> sizes = bench::savedAudioSizes(folder);
    if (sizes != QVector<qint64>(songs, bytes))
        bench::fail(QStringLiteral("%1 songs saved, %2 of %3 bytes of audio expected").arg(sizes.size()).arg(songs).arg(bytes));
    QDir(folder).removeRecursively();
    // What the window was given, read back as the program reads it.
    const int asked = QSettings(ini, QSettings::IniFormat).value(QStringLiteral("download/parallel")).toInt();
    QFile::remove(ini);

    bench::printResult("seconds", seconds);
    bench::printResult("idle_kb", double(idleKb));
    bench::printResult("peak_kb", double(peakKb));
    bench::printResult("parallel", asked);
    bench::printResult("hold_ms", holdMs);
    bench::printResult("gui_cpu_ms", guiCpuMs);
    bench::printResult("covers", covers);
    bench::printResult("lyrics_files", lyricsFiles);
    return 0;
}
