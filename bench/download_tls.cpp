// SPDX-License-Identifier: MIT
// Download throughput over TLS: one 200 MiB song (the paced source) through the real window's
// "下载" button from a stand-in that speaks TLS, its authority named by caFile, against
// `curl --cacert` of the same audio address as a whole process. It starts its own stand-in in
// this process and works in a folder of its own (quavel-bench --only tls runs it once a run):
// bench-download-tls [--mib N] [--runs N]. Target: Quavel / curl <= 1.2.
#include "app/mainwindow.h"
#include "benchsupport.h"
#include "download/songtags.h"
#include "service/hostsettings.h"
#include "standin/standinserver.h"
#include "windowdriver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qint64 mebibytes = bench::argument(arguments, QStringLiteral("mib"), QStringLiteral("200")).toLongLong();
    const int runs = std::max(1, bench::argument(arguments, QStringLiteral("runs"), QStringLiteral("3")).toInt());
    const qint64 songId = standin::BigSongBase + mebibytes;

    QTemporaryDir folder;
    if (!folder.isValid() || !QDir::setCurrent(folder.path()))
        bench::fail(QStringLiteral("no working folder"));
    standin::StandInServer server;
    if (!server.useTls() || !server.start(0, 0))
        bench::fail(QStringLiteral("the stand-in did not start over TLS"));
    const QString authority = folder.filePath(QStringLiteral("authority.pem"));
    QFile pem(authority);
    if (!pem.open(QIODevice::WriteOnly) || pem.write(QByteArray::fromStdString(server.authorityPem())) <= 0)
        bench::fail(QStringLiteral("cannot write the authority"));
    pem.close();
    HostSettings settings;
    settings.serviceHost = QString::fromStdString(server.serviceHost());
    settings.proxyHost = QString::fromStdString(server.proxyHost());
    settings.serviceTls = settings.proxyTls = true;
    settings.caFile = authority;
    setHostSettings(settings);

    MainWindow window;
    bench::showWindow(&window);
    QListView *view = bench::listSongs(&window, {QString::number(songId)});
    view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    auto *button = window.findChild<QPushButton *>(QStringLiteral("pushButton"));
    const QString idleText = button->text();
    bench::runEventsFor(200);

    std::vector<double> quavel;
    std::vector<double> curl;
    // The stand-in shares the process: what it holds counts too, so the figure is an upper bound.
    std::vector<double> peakAboveIdleKb;
    const QString address = QString::fromStdString(server.audioUrl(songId, false));
    for (int run = 0; run < runs; ++run) {
        const qint64 idleKb = bench::residentKb();
        bench::resetPeakRss();
        const qint64 start = bench::monotonicNs();
        button->click();
        if (!bench::waitFor([&] { return button->text() == idleText; }, 600000))
            bench::fail(QStringLiteral("the download did not end"));
        quavel.push_back(double(bench::monotonicNs() - start) / 1e9);
        peakAboveIdleKb.push_back(double(bench::peakResidentKb() - idleKb));
        const QFileInfoList files = QDir(QStringLiteral("Miusc")).entryInfoList({QStringLiteral("*.mp3")}, QDir::Files);
        QFile song(files.value(0).filePath());
        const qint64 tagSize = song.open(QIODevice::ReadOnly) ? leadingTagSize(song.read(10)) : 0;
        if (files.size() != 1 || files.first().size() - tagSize != mebibytes << 20)
            bench::fail(QStringLiteral("expected one file of %1 MiB of audio in Miusc/").arg(mebibytes));
        song.close();
        QFile::remove(files.first().filePath());

        QProcess process;
        const qint64 curlStart = bench::monotonicNs();
        process.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--cacert"), authority,
                                               QStringLiteral("-o"), QStringLiteral("curl.mp3"), address});
        if (!process.waitForFinished(600000) || process.exitCode() != 0
            || QFileInfo(QStringLiteral("curl.mp3")).size() != mebibytes << 20)
            bench::fail(QStringLiteral("curl failed: ") + QString::fromLocal8Bit(process.readAllStandardError()));
        curl.push_back(double(bench::monotonicNs() - curlStart) / 1e9);
        QFile::remove(QStringLiteral("curl.mp3"));
    }
    server.stop();

    bench::printResult("seconds", median(quavel));
    bench::printResult("curl_seconds", median(curl));
    bench::printResult("ratio", median(quavel) / median(curl));
    bench::printResult("peak_above_idle_kb", median(peakAboveIdleKb));
    return 0;
}
