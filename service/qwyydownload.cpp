// SPDX-License-Identifier: MIT
#include "service/qwyydownload.h"

#include "app/trace.h"
#include "service/answerbody.h"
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
    QNetworkReply *request = manager.get(answerRequest(address));
    collectAnswer(request);
    const WaitedReply reply = waitForReply(request);
    m_abandoned = !reply.answered();
    if (m_abandoned)
        return;
    const ReplyEnd end = ReplyEnd::of(reply.reply());
    // The arguments are read only while the trace is on.
    if (end.error == QNetworkReply::NoError)
        qCDebug(quavelTrace) << resultArray(jsonObjectFromBytes(end.body), QStringLiteral("songs"));
    m_answer = readListAnswer(end, ListKind::Search);
}

const QList<ListedSong> &QWyyDownload::results() const
{
    return m_answer.songs;
}

const ListAnswer &QWyyDownload::answer() const
{
    return m_answer;
}

qint64 QWyyDownload::songCount() const
{
    return m_answer.songCount;
}

bool QWyyDownload::abandoned() const
{
    return m_abandoned;
}
