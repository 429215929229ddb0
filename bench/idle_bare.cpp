// SPDX-License-Identifier: MIT
// The reference for idle while playing: a bare QMediaPlayer playing the same audio addresses,
// one after the other through a QMediaPlaylist.
#include "benchsupport.h"
#include "idleplayback.h"

#include <QCoreApplication>
#include <QMediaPlayer>
#include <QMediaPlaylist>
#include <QUrl>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString urls = bench::argument(arguments, QStringLiteral("urls"));
    if (urls.isEmpty())
        bench::fail(QStringLiteral("--urls ADDRESS,ADDRESS,... is required"));

    QMediaPlayer player;
    QMediaPlaylist list;
    for (const QString &url : urls.split(QLatin1Char(',')))
        list.addMedia(QUrl(url));
    player.setPlaylist(&list);
    player.play();
    bench::measureIdlePlayback(&player, arguments);
    return 0;
}
