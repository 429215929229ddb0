// SPDX-License-Identifier: MIT
#pragma once

#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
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
    // For the saved song's tag: the album and each artist on its own (the row's ArtistNamesRole).
    QString album;
    QStringList artistNames;
    // Folder, name and quality suffix, fixed when the entry starts: a later toggle of the
    // switch or a new folder must not send the rest of a running transfer to another file.
    QString filePath;
    // The room for the tag in front of the audio in the partial file; 0 when tags are off.
    qint64 tagRoomSize = 0;
};
