// SPDX-License-Identifier: MIT
#pragma once

#include "service/listanswer.h"
#include "songlist/itemdata.h"

#include <QList>
#include <QObject>

// One keyword search; the constructor returns when the answer has been read.
class QWyyDownload : public QObject
{
    Q_OBJECT

public:
    QWyyDownload(const QString &keyword, int offset, int limit);

    const QList<ListedSong> &results() const;
    // What the answer came to; the results are its songs.
    const ListAnswer &answer() const;
    // The answer's song count, -1 when it told none.
    qint64 songCount() const;
    // The wait ended without an answer (the application is quitting): the results say nothing.
    bool abandoned() const;

private:
    ListAnswer m_answer;
    bool m_abandoned = false;
};
