// SPDX-License-Identifier: MIT
#pragma once

#include <QPersistentModelIndex>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// One queued download. The row index is persistent, so progress written after the list
// was replaced goes nowhere instead of into a row of the new list.
struct DownloadTask
{
    QString id;
    QUrl mediaUrl;
    QString name;
    QString artists;
    QPersistentModelIndex sourceIndex;
    // Folder, name and quality suffix, fixed when the entry starts: a later toggle of the
    // switch or a new folder must not send the rest of a running transfer to another file.
    QString filePath;
};

// The download driver's run state beside its queue.
struct DownloadRun
{
    // Downloads never share m_manager: a key press must not end them.
    QNetworkAccessManager *manager = nullptr;
    // A start function waits for its HEAD or link proxy answer; batch requests are refused.
    bool resolving = false;
    // Tells a failed entry's queued finished step from a batch that replaced it meanwhile.
    int batch = 0;
};
