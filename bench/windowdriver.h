// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class MainWindow;
class QListView;

// Drives the real window the way a user does, for the benchmarks that need a song listed.
namespace bench {

// Shows the window and waits until it is exposed.
void showWindow(MainWindow *window);

// Searches "song-ID,ID,...", which lists exactly those songs in that order, and returns the
// list view.
QListView *listSongs(MainWindow *window, const QStringList &songIds);

} // namespace bench
