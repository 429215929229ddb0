// SPDX-License-Identifier: MIT
#include "service/listansweraside.h"

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent>

#include <utility>

void readListAnswerAside(QObject *context, ReplyEnd end, ListKind kind,
                         std::function<void(const ListAnswer &answer)> take)
{
    // A child of the context: with it goes the only way back to the GUI thread.
    auto *watcher = new QFutureWatcher<ListAnswer>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, take = std::move(take)] {
        watcher->deleteLater();
        take(watcher->result());
    });
    // The body goes with the worker and is freed there once read.
    watcher->setFuture(QtConcurrent::run([end = std::move(end), kind] { return readListAnswer(end, kind); }));
}
