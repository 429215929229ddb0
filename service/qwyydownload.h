// SPDX-License-Identifier: MIT
#pragma once

#include "service/listanswer.h"
#include "service/songrecord.h"

#include <QList>
#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;

// One keyword search. The request goes out at construction; answered() follows once the answer
// has been read (a large one on a worker), and the results say nothing before it.
class QWyyDownload : public QObject
{
    Q_OBJECT

public:
    QWyyDownload(const QString &keyword, int offset, int limit, QObject *parent = nullptr);

    const QList<ListedSong> &results() const;
    // What the answer came to; the results are its songs.
    const ListAnswer &answer() const;
    // The answer's song count, -1 when it told none.
    qint64 songCount() const;

signals:
    void answered();

private:
    void take(QNetworkReply *reply);

    // Its own, so requests on other managers neither cancel this one nor are cancelled by it;
    // deleting the search drops its reply with it.
    QNetworkAccessManager *m_manager = nullptr;
    ListAnswer m_answer;
};
