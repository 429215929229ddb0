// SPDX-License-Identifier: MIT
#include "windowdriver.h"

#include "app/mainwindow.h"
#include "benchsupport.h"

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

QListView *listSong(MainWindow *window, qint64 songId)
{
    auto *line = window->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    auto *view = window->findChild<QListView *>(QStringLiteral("listView"));
    line->setText(QStringLiteral("song-%1").arg(songId));
    // The keyword search waits for its answer inside this key press.
    QTest::keyClick(line, Qt::Key_Return);
    if (view->model()->rowCount() != 1)
        fail(QStringLiteral("the search for song %1 listed %2 rows").arg(songId).arg(view->model()->rowCount()));
    return view;
}

} // namespace bench
