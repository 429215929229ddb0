// SPDX-License-Identifier: MIT
#include "service/qwyydownload.h"

#include "app/trace.h"
#include "service/answerlimit.h"
#include "service/replywait.h"
#include "service/serviceaddress.h"
#include "service/songjson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

QWyyDownload::QWyyDownload(const QString &keyword, int offset, int limit)
{
    qCDebug(quavelTrace) << "QWYY Download";
    const QString address = songSearchAddress(keyword, 1, offset, limit);
    qCDebug(quavelTrace) << "QWYY Download" << address;

    // A manager of its own, so requests on the window's manager neither cancel this one nor
    // are cancelled by it.
    QNetworkAccessManager manager;
    QNetworkReply *request = manager.get(plainRequest(address));
    limitAnswerSize(request);
    const WaitedReply reply = waitForReply(request);
    m_abandoned = !reply.answered();
    if (m_abandoned || reply.reply()->error() != QNetworkReply::NoError)
        return;
    const QByteArray body = reply.reply()->readAll();
    const QJsonObject answer = jsonObjectFromBytes(body);
    qCDebug(quavelTrace) << resultArray(answer, QStringLiteral("songs"));
    m_results = searchReplySongs(answer);
}

const QList<ListedSong> &QWyyDownload::results() const
{
    return m_results;
}

bool QWyyDownload::abandoned() const
{
    return m_abandoned;
}
