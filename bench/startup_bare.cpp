// SPDX-License-Identifier: MIT
// The reference for start-up: an empty QMainWindow of the window's size, built the same way.
// Built a second time with QUAVEL_BENCH_WITH_PLAYER, it also creates a QMediaPlayer child
// before showing, which tells how much of the start-up the media back end takes.
#include "firstframe.h"

#include <QMainWindow>
#ifdef QUAVEL_BENCH_WITH_PLAYER
#include <QMediaPlayer>
#endif

int main(int argc, char *argv[])
{
    FirstFrameApplication app(argc, argv);
    QMainWindow window;
#ifdef QUAVEL_BENCH_WITH_PLAYER
    new QMediaPlayer(&window);
#endif
    window.resize(779, 527); // the size of Quavel's window
    window.show();
    return app.exec();
}
