// SPDX-License-Identifier: MIT
#include "windowdriver.h"

#include "app/mainwindow.h"
#include "benchsupport.h"
#include "download/downloadmanager.h"
#include "download/songtags.h"
#include "service/hostsettings.h"
#include "songlist/songlistcontroller.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace bench {

void showWindow(MainWindow *window)
{
    window->show();
    // Showing only asks for the window; this runs the event loop until it is exposed or the wait
    // times out.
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

QListView *listPlaylist(MainWindow *window, qint64 playlistId, int rows)
{
    auto *line = window->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    auto *view = window->findChild<QListView *>(QStringLiteral("listView"));
    line->setText(QStringLiteral("http://%1/#/playlist?id=%2").arg(hostSettings().serviceHost).arg(playlistId));
    QTest::keyClick(line, Qt::Key_Return);
    if (!waitFor([view, rows] { return view->model()->rowCount() == rows; }, 60000))
        fail(QStringLiteral("the playlist %1 did not arrive with %2 rows").arg(playlistId).arg(rows));
    return view;
}

double runBatch(QPushButton *button, int timeoutMs)
{
    const QString idleText = button->text();
    // A selection of thousands is queued from the next event: the batch has begun once it says so.
    bool started = false;
    const QMetaObject::Connection begun = QObject::connect(button->window()->findChild<DownloadManager *>(),
                                                           &DownloadManager::batchStarted, [&started] { started = true; });
    const qint64 start = monotonicNs();
    button->click();
    const bool ended = waitFor([&] { return started && button->text() == idleText; }, timeoutMs);
    QObject::disconnect(begun);
    if (!ended)
        fail(QStringLiteral("the batch did not end"));
    return double(monotonicNs() - start) / 1e9;
}

QVector<qint64> savedAudioSizes(const QString &folder)
{
    QVector<qint64> sizes;
    // The body of no MPEG is Ogg pages, saved under their own ending.
    for (const QFileInfo &info : QDir(folder).entryInfoList({QStringLiteral("*.mp3"), QStringLiteral("*.ogg")}, QDir::Files)) {
        QFile song(info.filePath());
        const qint64 tagSize = song.open(QIODevice::ReadOnly) ? leadingTagSize(song.read(10)) : 0;
        sizes.append(info.size() - tagSize);
    }
    return sizes;
}

} // namespace bench
