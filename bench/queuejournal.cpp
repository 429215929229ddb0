// SPDX-License-Identifier: MIT
// bench-queuejournal [SONGS]: the journal traffic of a queue of SONGS songs (default 10,000) as
// the download manager writes it: the start's compaction, one request of all songs, then each
// entry's start and end, and the batch's end; then a restart halfway, whose compaction reads
// and writes anew what is left. Prints ("result NAME VALUE", for quavel-bench, which holds the
// targets) the bytes written in all, the longest change of an entry, the request of all songs
// and the restart's compaction; exit 1 when the restart did not read what was left.
#include "download/queuejournal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {
DownloadTask song(int n)
{
    DownloadTask task;
    task.id = QString::number(89010000 + n);
    task.name = QStringLiteral("Stand-in song %1 的名字").arg(n);
    task.artistNames = QStringList{QStringLiteral("Stand-in artist %1").arg(n % 97), QStringLiteral("歌手")};
    task.artists = task.artistNames.join(QLatin1Char(','));
    task.album = QStringLiteral("Stand-in album %1").arg(n % 31);
    task.duration = QStringLiteral("04:%1").arg(n % 60, 2, 10, QLatin1Char('0'));
    task.playlist = QStringLiteral("Stand-in playlist 89010000.m3u8");
    task.listRow = n;
    // The media address stays empty: the song has the service's own redirect, as listed songs have.
    return task;
}
qint64 sizeOf(const QByteArray &bytes)
{
    return bytes.size();
}

qint64 sizeOf(const QByteArrayList &pieces)
{
    return std::accumulate(pieces.cbegin(), pieces.cend(), qint64(0),
                           [](qint64 sum, const QByteArray &piece) { return sum + piece.size(); });
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int songs = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("queue.journal"));
    qint64 written = 0;
    double longestMs = 0;
    double requestMs = 0;
    QElapsedTimer clock;
    // One change as the manager makes it: the records made and written within one event.
    auto change = [&](QueueJournal &journal, auto &&records) {
        clock.start();
        const auto bytes = records();
        journal.append(bytes);
        const double ms = clock.nsecsElapsed() / 1e6;
        longestMs = std::max(longestMs, ms);
        written += sizeOf(bytes);
        return ms;
    };
    QVector<DownloadTask> tasks;
    for (int n = 0; n < songs; ++n)
        tasks.append(song(n));

    QueueJournal first(path);
    first.open();
    written += QFileInfo(path).size();
    requestMs = change(first, [&] { return journalAdded(tasks); });
    // The entries' own changes, apart from the one request of all the songs.
    longestMs = 0;
    const int half = songs / 2;
    for (int n = 0; n < half; ++n) {
        DownloadTask &task = tasks[n];
        task.folder = QStringLiteral("./Miusc/");
        change(first, [&] { return journalStarted(task); });
        task.filePath = task.folder + task.artists + QStringLiteral(" - ") + task.name + QStringLiteral(".mp3");
        task.saved = true;
        change(first, [&] { return journalEnded(task); });
    }
    // Killed halfway: the next run reads and compacts what is left, once, at its start.
    QueueJournal second(path);
    clock.start();
    const JournalQueue left = second.open();
    const double restartMs = clock.nsecsElapsed() / 1e6;
    written += QFileInfo(path).size();
    for (int n = half; n < songs; ++n) {
        DownloadTask &task = tasks[n];
        task.folder = QStringLiteral("./Miusc/");
        change(second, [&] { return journalStarted(task); });
        task.filePath = task.folder + task.artists + QStringLiteral(" - ") + task.name + QStringLiteral(".mp3");
        task.saved = true;
        change(second, [&] { return journalEnded(task); });
    }
    change(second, [] { return journalBatchEnded(); });

    std::printf("result songs %d\n", songs);
    std::printf("result left_at_restart %d\n", left.pendingCount());
    std::printf("result bytes_written %lld\n", static_cast<long long>(written));
    std::printf("result longest_entry_change_ms %.3f\n", longestMs);
    std::printf("result request_of_all_ms %.3f\n", requestMs);
    std::printf("result restart_compaction_ms %.3f\n", restartMs);
    return left.pendingCount() == songs - half ? 0 : 1;
}
