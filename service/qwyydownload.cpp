// SPDX-License-Identifier: MIT
#include "service/qwyydownload.h"

#include "service/answerlimit.h"
#include "service/serviceaddress.h"
#include "service/songjson.h"

#include <QDebug>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

QWyyDownload::QWyyDownload(const QString &keyword, int offset, int limit)
{
    qDebug() << "QWYY Download";
    const QString address = songSearchAddress(keyword, 1, offset, limit);
    qDebug() << "QWYY Download" << address;

    // A manager of its own, so requests on the window's manager neither cancel this one nor
    // are cancelled by it. Its reply goes with it at the end of the constructor.
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(plainRequest(address));
    limitAnswerSize(reply);

    // The window keeps handling input while the search waits.
    QEventLoop wait;
    connect(&manager, &QNetworkAccessManager::finished, &wait, &QEventLoop::quit);
    wait.exec();

    if (reply->error() != QNetworkReply::NoError)
        return;
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    const QJsonObject answer = jsonObjectFromBytes(body);
    qDebug() << resultArray(answer, QStringLiteral("songs"));
    m_results = searchReplySongs(answer);
}

const QList<ItemData> &QWyyDownload::results() const
{
    return m_results;
}
