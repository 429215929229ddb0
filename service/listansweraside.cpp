// SPDX-License-Identifier: MIT
#include "service/listansweraside.h"

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <utility>

namespace {
// The threads that read the pieces. Few and kept: the allocator keeps some of what each thread's
// parses freed, some 60 bytes a song of a 10,000-song list for each thread, and two of them
// already make the parse three times as fast as one.
constexpr int PieceThreads = 2;

struct PiecePool : QThreadPool
{
    PiecePool()
    {
        setMaxThreadCount(PieceThreads);
        setExpiryTimeout(-1);
    }
};
Q_GLOBAL_STATIC(PiecePool, piecePool)

// The pieces of a large answer are parsed side by side, each thread taking the next piece no one
// has taken. This thread only waits: what it allocated would stay with it as well.
QVector<bool> readPiecesAtOnce(int pieces, const PieceReader &read)
{
    QVector<bool> done(pieces);
    std::atomic_int next {0};
    const auto readOn = [&] {
        for (int k = next++; k < pieces; k = next++)
            done[k] = read(k);
    };
    QVector<QFuture<void>> helpers;
    for (int k = 0; k < qMin(PieceThreads, pieces); ++k)
        helpers.append(QtConcurrent::run(piecePool(), readOn));
    for (QFuture<void> &helper : helpers)
        helper.waitForFinished();
    return done;
}
} // namespace

void readListAnswerAside(QObject *context, ReplyEnd end, ListKind kind,
                         std::function<void(const ListAnswer &answer)> take)
{
    // A page or a short list parses in less time than the trip to a worker and back takes.
    if (end.body.size() < SplitAnswerBytes) {
        take(readListAnswer(end, kind));
        return;
    }
    // A child of the context: with it goes the only way back to the GUI thread.
    auto *watcher = new QFutureWatcher<ListAnswer>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, take = std::move(take)] {
        watcher->deleteLater();
        take(watcher->result());
    });
    // The body goes with the worker and is freed there once read.
    watcher->setFuture(QtConcurrent::run([end = std::move(end), kind] { return readListAnswer(end, kind, readPiecesAtOnce); }));
}
