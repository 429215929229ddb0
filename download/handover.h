// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <utility>

// Runs work on pool and hands its result to take on the GUI thread, unless context has gone by
// then. Lighter than a QFutureWatcher, whose making alone asks the system for its CPU count: a
// short song makes two. The result is posted to the pool, which waits for its work before it
// goes, so it never reaches an object destroyed meanwhile.
template <typename Work, typename Take>
void handOver(QThreadPool *pool, QObject *context, Work work, Take take)
{
    pool->start([pool, context = QPointer<QObject>(context), work = std::move(work), take = std::move(take)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            pool,
            [context = std::move(context), take = std::move(take), result = std::move(result)]() mutable {
                if (context)
                    take(std::move(result));
            },
            Qt::QueuedConnection);
    });
}
