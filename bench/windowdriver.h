// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <QVector>

class MainWindow;
class QListView;
class QPushButton;

// Drives the real window the way a user does, for the benchmarks that need a song listed.
namespace bench {

// Shows the window and waits until it is exposed.
void showWindow(MainWindow *window);

// Searches "song-ID,ID,...", which lists exactly those songs in that order, and returns the
// list view.
QListView *listSongs(MainWindow *window, const QStringList &songIds);

// Pastes the stand-in's link to the playlist into the search line and waits until the list
// holds its rows.
QListView *listPlaylist(MainWindow *window, qint64 playlistId, int rows);

// Clicks the download button and waits until it reads what it read before; the seconds between.
double runBatch(QPushButton *button, int timeoutMs);

// The audio of each song file in the folder (.mp3 and .ogg), in bytes, the leading tag left out.
QVector<qint64> savedAudioSizes(const QString &folder);

} // namespace bench
