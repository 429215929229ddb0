// SPDX-License-Identifier: MIT
// The floor under the short-song batch: a bare QNetworkAccessManager on one thread asks the
// media redirect of each song (a HEAD) and then GETs its audio into a file, at most --parallel
// songs at a time; no queue, no tags, no durable save, no window. Prints its seconds.
#include "benchsupport.h"
#include "benchclock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <functional>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString service = bench::argument(arguments, QStringLiteral("service"));
    const QStringList ids = bench::argument(arguments, QStringLiteral("ids")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const int parallel = bench::argument(arguments, QStringLiteral("parallel"), QStringLiteral("3")).toInt();
    if (service.isEmpty() || ids.isEmpty() || parallel < 1)
        bench::fail(QStringLiteral("--service, --ids and --parallel are required"));
    const QString folder = QStringLiteral("bare-batch");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);

    QNetworkAccessManager network;
    int next = 0;
    int ended = 0;
    bool failed = false;
    std::function<void()> startNext = [&] {
        if (next >= ids.size())
            return;
        const QString id = ids.at(next++);
        const QUrl redirect(QStringLiteral("http://%1/song/media/outer/url?id=%2.mp3").arg(service, id));
        QNetworkReply *head = network.head(QNetworkRequest(redirect));
        QObject::connect(head, &QNetworkReply::finished, [&, head, id] {
            head->deleteLater();
            const QUrl audio = head->url().resolved(QUrl::fromEncoded(head->rawHeader("Location")));
            QNetworkReply *get = network.get(QNetworkRequest(audio));
            QObject::connect(get, &QNetworkReply::finished, [&, get, id] {
                get->deleteLater();
                QFile file(folder + QLatin1Char('/') + id + QStringLiteral(".mp3"));
                failed = failed || get->error() != QNetworkReply::NoError || !file.open(QIODevice::WriteOnly)
                    || file.write(get->readAll()) < 0;
                if (++ended == ids.size())
                    app.quit();
                else
                    startNext();
            });
        });
    };
    const qint64 start = bench::monotonicNs();
    for (int i = 0; i < parallel; ++i)
        startNext();
    app.exec();
    const double seconds = double(bench::monotonicNs() - start) / 1e9;
    QDir(folder).removeRecursively();
    if (failed)
        bench::fail(QStringLiteral("a song was not fetched"));
    bench::printResult("seconds", seconds);
    return 0;
}
