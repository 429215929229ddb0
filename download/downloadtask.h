// SPDX-License-Identifier: MIT
#pragma once

#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
enum class DownloadFailure;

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
    // switch or a new folder must not send the rest of a running transfer to another file,
    // nor its failure log line to another folder.
    QString folder;
    QString filePath;
    // The room for the tag in front of the audio in the partial file; 0 when tags are off.
    qint64 tagRoomSize = 0;
    // Fixed when the song is asked for: with the song id it tells one queued download from another.
    bool highQuality = false;
    // The imported playlist whose list the song was chosen from (empty for a search's list), and
    // the song's row there: the playlist file lists its songs in the list's order.
    QString playlist;
    int listRow = -1;
    // The duration text the list showed, for the playlist file.
    QString duration;
    bool saved = false;
    bool failed = false;
    // Set when a chunk could not be stored: the reply's own error then only says it was aborted.
    std::optional<DownloadFailure> writeFailure;
};

// The download driver's run state beside its queue.
struct DownloadRun
{
    // Downloads never share m_manager: a key press must not end them.
    QNetworkAccessManager *manager = nullptr;
    // A start function waits for its HEAD or link proxy answer; batch requests are refused.
    bool resolving = false;
};
