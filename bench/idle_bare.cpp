// SPDX-License-Identifier: MIT
// The reference for idle while playing: a bare QMediaPlayer playing the same audio address.
#include "benchsupport.h"
#include "idleplayback.h"

#include <QCoreApplication>
#include <QMediaPlayer>
#include <QUrl>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString url = bench::argument(arguments, QStringLiteral("url"));
    if (url.isEmpty())
        bench::fail(QStringLiteral("--url ADDRESS is required"));

    QMediaPlayer player;
    player.setMedia(QUrl(url));
    player.play();
    bench::measureIdlePlayback(&player, arguments);
    return 0;
}
