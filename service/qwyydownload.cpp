// SPDX-License-Identifier: MIT
#include "service/qwyydownload.h"

#include "service/answerbody.h"
#include "service/listansweraside.h"
#include "service/serviceaddress.h"
#include "service/songjson.h"
#include "service/trace.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

QWyyDownload::QWyyDownload(const QString &keyword, int offset, int limit, QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    qCDebug(quavelTrace) << "QWYY Download";
    const QString address = songSearchAddress(keyword, 1, offset, limit);
    qCDebug(quavelTrace) << "QWYY Download" << address;
    connect(m_manager, &QNetworkAccessManager::finished, this, &QWyyDownload::take);
    collectAnswer(m_manager->get(answerRequest(address)));
}

void QWyyDownload::take(QNetworkReply *reply)
{
    reply->deleteLater();
    const ReplyEnd end = ReplyEnd::of(reply);
    // The arguments are read only while the trace is on.
    if (end.error == QNetworkReply::NoError)
        qCDebug(quavelTrace) << resultArray(jsonObjectFromBytes(end.body), QStringLiteral("songs"));
    // A large one is read on a worker; deleting the search drops it unread.
    readListAnswerAside(this, end, ListKind::Search, [this](const ListAnswer &answer) {
        m_answer = answer;
        emit answered();
    });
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
