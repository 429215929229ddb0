// SPDX-License-Identifier: MIT
#include "service/qwyydownload.h"

#include "service/answerbody.h"
#include "service/replywait.h"
#include "service/serviceaddress.h"
#include "service/songjson.h"

#include <QDebug>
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
    // are cancelled by it.
    QNetworkAccessManager manager;
    QNetworkReply *request = manager.get(answerRequest(address));
    collectAnswer(request);
    const WaitedReply reply = waitForReply(request);
    m_abandoned = !reply.answered();
    if (m_abandoned || reply.reply()->error() != QNetworkReply::NoError)
        return;
    // An answer cut off at the bound, or one that does not decode, lists nothing.
    const QJsonObject answer = jsonObjectFromBytes(answerBody(reply.reply()).value_or(QByteArray()));
    qDebug() << resultArray(answer, QStringLiteral("songs"));
    m_results = searchReplySongs(answer);
    m_songCount = searchSongCount(answer);
}

const QList<ListedSong> &QWyyDownload::results() const
{
    return m_results;
}

qint64 QWyyDownload::songCount() const
{
    return m_songCount;
}

bool QWyyDownload::abandoned() const
{
    return m_abandoned;
}
