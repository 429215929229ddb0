// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class MainWindow;
class QListView;

// Drives the real window the way a user does, for the benchmarks that need a song listed.
namespace bench {

// Shows the window and waits until it is exposed.
void showWindow(MainWindow *window);

// Searches "song-ID", which lists exactly that song, and returns the list view.
QListView *listSong(MainWindow *window, qint64 songId);

} // namespace bench
