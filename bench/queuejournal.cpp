// SPDX-License-Identifier: MIT
// bench-queuejournal [SONGS]: the journal traffic of a queue of SONGS songs (default 10,000) as
// the download manager writes it: the start's compaction, one request of all songs, then each
// entry's start and end, and the batch's end; then a restart halfway, whose compaction reads
// and writes anew what is left. Prints the bytes written in all, the longest change of an entry
// and the request of all songs; exit 2 when any is over its budget (10 MB, 5 ms).
#include "download/queuejournal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {
constexpr qint64 BudgetBytes = 10 * 1000 * 1000;
constexpr double BudgetMs = 5.0;

DownloadTask song(int n)
{
    DownloadTask task;
    task.id = QString::number(89010000 + n);
    task.name = QStringLiteral("Stand-in song %1 的名字").arg(n);
    task.artistNames = QStringList{QStringLiteral("Stand-in artist %1").arg(n % 97), QStringLiteral("歌手")};
    task.artists = task.artistNames.join(QLatin1Char(','));
    task.album = QStringLiteral("Stand-in album %1").arg(n % 31);
    task.duration = QStringLiteral("04:%1").arg(n % 60, 2, 10, QLatin1Char('0'));
    task.mediaUrl = QUrl(QStringLiteral("http://127.0.0.1:40000/song/media/outer/url?id=%1.mp3").arg(task.id));
    task.playlist = QStringLiteral("Stand-in playlist 89010000.m3u8");
    task.listRow = n;
    return task;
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
        const QByteArray bytes = records();
        journal.append(bytes);
        const double ms = clock.nsecsElapsed() / 1e6;
        longestMs = std::max(longestMs, ms);
        written += bytes.size();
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

    std::printf("FIGURE journal_songs %d\n", songs);
    std::printf("FIGURE journal_left_at_restart %d\n", left.pendingCount());
    std::printf("FIGURE journal_bytes_written %lld\n", static_cast<long long>(written));
    std::printf("FIGURE journal_longest_entry_change_ms %.3f\n", longestMs);
    std::printf("FIGURE journal_request_of_all_ms %.3f\n", requestMs);
    std::printf("FIGURE journal_restart_compaction_ms %.3f\n", restartMs);
    if (left.pendingCount() != songs - half)
        return 1;
    return written <= BudgetBytes && std::max(longestMs, requestMs) <= BudgetMs ? 0 : 2;
}
