// SPDX-License-Identifier: MIT
// Idle while playing: the real window plays a long song, or a list of songs one after the other,
// from a double-click on the first row.
#include "app/mainwindow.h"
#include "benchsupport.h"
#include "idleplayback.h"
#include "windowdriver.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMediaPlayer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bench::useStandInHosts(arguments);
    const QStringList songIds = bench::argument(arguments, QStringLiteral("songs")).split(QLatin1Char(','));

    MainWindow window;
    bench::showWindow(&window);
    QListView *view = bench::listSongs(&window, songIds);
    // The signal a double-click on the row sends; the play-link wait runs inside it.
    QMetaObject::invokeMethod(view, "doubleClicked", Q_ARG(QModelIndex, view->model()->index(0, 0)));
    auto *player = window.findChild<QMediaPlayer *>();
    if (!player)
        bench::fail(QStringLiteral("the window has no media player"));
    auto *position = window.findChild<QLabel *>(QStringLiteral("label_current"));
    const QString positionBefore = position->text();
    bench::measureIdlePlayback(player, arguments);
    // The position tick must have run, or the figure would leave out its cost.
    if (position->text() == positionBefore)
        bench::fail(QStringLiteral("the position label never changed"));
    return 0;
}
