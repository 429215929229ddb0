// SPDX-License-Identifier: MIT
#pragma once

#include <QPersistentModelIndex>
#include <QString>
#include <QUrl>

// One queued download. The row index is persistent, so progress written after the list
// was replaced goes nowhere instead of into a row of the new list.
struct DownloadTask
{
    QString id;
    QUrl mediaUrl;
    QString name;
    QString artists;
    QPersistentModelIndex sourceIndex;
};
