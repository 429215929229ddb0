// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// One song line of a playlist file.
struct PlaylistFileEntry
{
    int seconds = -1; // -1: unknown
    QString artists;
    QString title;
    QString fileName; // relative to the playlist file's folder
};

// "<name>.m3u8" for the playlist's name, cleaned and shortened like a song's name; the playlist
// id stands in for a name that is empty.
QString playlistFileName(const QString &name, const QString &playlistId);

// The seconds of a duration text as the list shows it ("m:ss", "mm:ss" or "h:mm:ss"); -1 for
// any other text.
int durationSeconds(const QString &duration);

// "#EXTM3U", then "#EXTINF:<seconds>,<artists> - <title>" and the file's name for each entry,
// in UTF-8, one line feed after each line.
QByteArray playlistFileText(const QVector<PlaylistFileEntry> &entries);

// Replaces the folder's playlist file in one step (a temporary file renamed over it).
bool writePlaylistFile(const QString &folder, const QString &fileName, const QVector<PlaylistFileEntry> &entries);
