// SPDX-License-Identifier: MIT
#include "windowdriver.h"

#include "app/mainwindow.h"
#include "benchsupport.h"
#include "songlist/songlistcontroller.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace bench {

void showWindow(MainWindow *window)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        fail(QStringLiteral("the window was not exposed"));
}

QListView *listSongs(MainWindow *window, const QStringList &songIds)
{
    auto *line = window->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    auto *view = window->findChild<QListView *>(QStringLiteral("listView"));
    line->setText(QStringLiteral("song-") + songIds.join(QLatin1Char(',')));
    QTest::keyClick(line, Qt::Key_Return);
    const auto *songList = window->findChild<SongListController *>();
    if (!waitFor([songList] { return !songList->isWaiting(); }, 60000))
        fail(QStringLiteral("the search for songs %1 was not answered").arg(songIds.join(QLatin1Char(','))));
    if (view->model()->rowCount() != songIds.size())
        fail(QStringLiteral("the search for songs %1 listed %2 rows").arg(songIds.join(QLatin1Char(','))).arg(view->model()->rowCount()));
    return view;
}

} // namespace bench
